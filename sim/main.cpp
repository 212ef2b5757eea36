// cynor-sim: serves simulated terminals of both families over TCP and pseudo-terminals until
// interrupted.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "fault_text.h"
#include "hostile_program.h"
#include "simulator.h"

namespace {

using cynor::sim::Family;

struct TcpAddress {
    std::string host;
    std::uint16_t port = 0;
};

struct Endpoint {
    bool pty = false;
    TcpAddress address;  // TCP only
    bool gcuPolling = false;
};

struct Arguments {
    std::vector<Endpoint> endpoints;
    bool gcuPolling = false;
    bool trace = false;
    bool dumpDemo = false;
    std::vector<cynor::sim::FaultRule> faults;
    cynor::sim::GcuModel gcuModel = cynor::sim::GcuModel::Qel412;
    std::vector<std::string> gcuEventTexts;
};

// The GCU terminal that --gcu-model and --gcu-event prepare: unit address 1, the library's
// address at load.
constexpr std::uint16_t kPreparedGcuUnit = 1;
// A card swipe: status byte bit 0 set, both codes 0.
constexpr std::uint8_t kCardSwipeStatus = 0x01;

constexpr const char* kDefaultHost = "127.0.0.1";
// The unit address whose stores --gcu-dump-demo fills: the library's at load.
constexpr std::uint16_t kDemoUnit = 1;

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cynor-sim [--tcp ADDR:PORT]... [--pty]... [--gcu-tcp ADDR:PORT]...\n"
                 "                 [--gcu-pty]... [--gcu-polling] [--gcu-model 412|437]\n"
                 "                 [--gcu-event TEXT]... [--gcu-dump-demo] [--trace]\n"
                 "                 [--fault RULE]...\n"
                 "\n"
                 "Acts as node-addressed and GCU-addressed terminals. Prints one line per\n"
                 "endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or SIGTERM.\n"
                 "Without --tcp or --pty it listens on %s, on a free port.\n"
                 "\n"
                 "  --tcp ADDR:PORT   listen on this IPv4 address; port 0 picks a free one\n"
                 "  --pty             serve a pseudo-terminal (map it with CYNORMapSerialPort)\n"
                 "  --gcu-tcp ADDR:PORT, --gcu-pty\n"
                 "                    the same, with GCU-addressed polling frames\n"
                 "  --gcu-polling     polling frames (type 0x10) are GCU-addressed on every\n"
                 "                    endpoint (by default they are node-addressed)\n"
                 "  --gcu-dump-demo   fill the dump stores of GCU unit %u: a legal-card\n"
                 "                    list of 40 cards, a file of 1000 bytes\n"
                 "                    (byte i = i mod 251) and an event log of five records\n"
                 "                    with 8-byte names, in blocks of 300 bytes\n"
                 "  --gcu-model 412|437\n"
                 "                    the event layout of GCU unit 1 (default 412)\n"
                 "  --gcu-event TEXT  queue a card-swipe event with this text on GCU unit 1,\n"
                 "                    stamped with the simulator's start time; repeatable\n"
                 "  --trace           print every request and reply to stderr\n"
                 "  --fault RULE      spoil matching replies, for example\n"
                 "                    --fault family=node,command=1,pieces=3,piece-delay=60\n"
                 "                    RULE is a comma-separated list of these settings:\n"
                 "%s"
                 "  --hostile NAME    act as a hostile terminal instead (--hostile help)\n"
                 "  --help            show this text\n",
                 kDefaultHost, unsigned{kDemoUnit}, cynor::sim::faultTextHelp().c_str());
}

bool parseTcp(std::string_view text, TcpAddress& address) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string portText(text.substr(colon + 1));
    char* end = nullptr;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || port > 65535) return false;
    address.host = std::string(text.substr(0, colon));
    address.port = static_cast<std::uint16_t>(port);
    return true;
}

// Fills arguments; returns -1 to go on, otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (option == "--pty" || option == "--gcu-pty") {
            arguments.endpoints.push_back({true, {}, option == "--gcu-pty"});
        } else if (option == "--gcu-polling") {
            arguments.gcuPolling = true;
        } else if (option == "--gcu-dump-demo") {
            arguments.dumpDemo = true;
        } else if (option == "--trace") {
            arguments.trace = true;
        } else if ((option == "--tcp" || option == "--gcu-tcp") && hasValue) {
            TcpAddress address;
            if (!parseTcp(argv[++i], address)) {
                std::fprintf(stderr, "cynor-sim: bad %s address '%s' (ADDR:PORT)\n", argv[i - 1],
                             argv[i]);
                return 2;
            }
            arguments.endpoints.push_back({false, address, option == "--gcu-tcp"});
        } else if (option == "--gcu-model" && hasValue) {
            const std::string_view model = argv[++i];
            if (model != "412" && model != "437") {
                std::fprintf(stderr, "cynor-sim: bad --gcu-model '%s' (412 or 437)\n", argv[i]);
                return 2;
            }
            arguments.gcuModel =
                model == "412" ? cynor::sim::GcuModel::Qel412 : cynor::sim::GcuModel::Qel437;
        } else if (option == "--gcu-event" && hasValue) {
            arguments.gcuEventTexts.emplace_back(argv[++i]);
        } else if (option == "--fault" && hasValue) {
            std::string error;
            auto rule = cynor::sim::parseFaultText(argv[++i], error);
            if (!rule) {
                std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
                return 2;
            }
            arguments.faults.push_back(*rule);
        } else {
            std::fprintf(stderr, "cynor-sim: unknown or incomplete option '%s'\n", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }
    if (arguments.endpoints.empty()) arguments.endpoints.push_back({false, {kDefaultHost, 0}});
    return -1;
}

// The packed timestamp of the local time now.
std::uint32_t packedNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return cynor::sim::packTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec);
}

void prepareGcuTerminal(cynor::sim::Simulator& simulator, const Arguments& arguments) {
    cynor::sim::GcuTerminal& terminal = simulator.gcu(kPreparedGcuUnit);
    terminal.setModel(arguments.gcuModel);
    const std::uint32_t stamp = packedNow();
    for (const std::string& text : arguments.gcuEventTexts) {
        terminal.injectEvent({.timestamp = stamp, .status = kCardSwipeStatus, .text = text});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = cynor::sim::runHostileProgram(argc, argv); status >= 0) return status;
    Arguments arguments;
    if (const int status = parseArguments(argc, argv, arguments); status >= 0) return status;

    // The signals are taken by sigwait below, so every thread the simulator starts blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    cynor::sim::Options options;
    options.printEndpoints = true;
    options.traceFrames = arguments.trace;
    cynor::sim::Simulator simulator(options);
    for (const auto& rule : arguments.faults) simulator.addFault(rule.match, rule.fault);
    if (arguments.dumpDemo) simulator.gcu(kDemoUnit).fillDemoStores();
    prepareGcuTerminal(simulator, arguments);
    for (const Endpoint& endpoint : arguments.endpoints) {
        const Family polling =
            endpoint.gcuPolling || arguments.gcuPolling ? Family::Gcu : Family::Node;
        if (endpoint.pty && simulator.openPty(polling).empty()) {
            std::fprintf(stderr, "cynor-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        if (!endpoint.pty &&
            simulator.listenTcp(endpoint.address.host, endpoint.address.port, polling) == 0) {
            std::fprintf(stderr, "cynor-sim: cannot listen on %s:%u\n",
                         endpoint.address.host.c_str(), endpoint.address.port);
            return 1;
        }
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.stop();
    return 0;
}
