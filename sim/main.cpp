// cynor-sim: serves simulated terminals of both families over TCP and pseudo-terminals until
// interrupted.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fault_spec.h"
#include "simulator.h"

namespace {

using cynor::sim::Family;

struct TcpAddress {
    std::string host;
    std::uint16_t port = 0;
};

struct Arguments {
    std::vector<TcpAddress> tcp;
    int ptys = 0;
    Family pollingFamily = Family::Node;
    std::vector<cynor::sim::FaultRule> faults;
};

constexpr const char* kDefaultHost = "127.0.0.1";

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cynor-sim [--tcp ADDR:PORT]... [--pty]... [--gcu-polling] "
                 "[--fault SPEC]...\n"
                 "\n"
                 "Acts as node-addressed and GCU-addressed terminals. Prints one line per\n"
                 "endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or SIGTERM.\n"
                 "Without --tcp or --pty it listens on %s, on a free port.\n"
                 "\n"
                 "  --tcp ADDR:PORT   listen on this IPv4 address; port 0 picks a free one\n"
                 "  --pty             serve a pseudo-terminal (map it with CYNORMapSerialPort)\n"
                 "  --gcu-polling     polling frames (type 0x10) are GCU-addressed, not node\n"
                 "  --fault SPEC      spoil matching replies; comma-separated settings:\n"
                 "%s"
                 "  --help            show this text\n",
                 kDefaultHost, cynor::sim::faultSpecHelp().c_str());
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
        if (option == "--pty") {
            ++arguments.ptys;
        } else if (option == "--gcu-polling") {
            arguments.pollingFamily = Family::Gcu;
        } else if (option == "--tcp" && hasValue) {
            TcpAddress address;
            if (!parseTcp(argv[++i], address)) {
                std::fprintf(stderr, "cynor-sim: bad --tcp address '%s' (ADDR:PORT)\n", argv[i]);
                return 2;
            }
            arguments.tcp.push_back(address);
        } else if (option == "--fault" && hasValue) {
            std::string error;
            auto rule = cynor::sim::parseFaultSpec(argv[++i], error);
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
    if (arguments.tcp.empty() && arguments.ptys == 0) arguments.tcp.push_back({kDefaultHost, 0});
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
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
    cynor::sim::Simulator simulator(options);
    for (const auto& rule : arguments.faults) simulator.addFault(rule.match, rule.fault);
    for (const auto& address : arguments.tcp) {
        if (simulator.listenTcp(address.host, address.port, arguments.pollingFamily) == 0) {
            std::fprintf(stderr, "cynor-sim: cannot listen on %s:%u\n", address.host.c_str(),
                         address.port);
            return 1;
        }
    }
    for (int i = 0; i < arguments.ptys; ++i) {
        if (simulator.openPty(arguments.pollingFamily).empty()) {
            std::fprintf(stderr, "cynor-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.stop();
    return 0;
}
