// cynor-sim: serves simulated terminals of both families over TCP and pseudo-terminals until
// interrupted, optionally starting from and ending in a state file.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fault_text.h"
#include "hostile_program.h"
#include "simulator.h"
#include "state_file.h"
#include "tcp_address.h"
#include "util/number_text.h"

namespace {

using cynor::sim::Family;
using cynor::sim::GcuModel;
using cynor::sim::TcpAddress;

// One place to serve terminals. With pty set, the address stays at its default and is not read;
// gcuPolling is combined with the global flag in Arguments when the endpoint is opened.
struct Endpoint {
    bool pty = false;
    TcpAddress address;  // TCP only
    bool gcuPolling = false;
};

// A --gcu option with the --model that may follow it. An empty model falls back to --gcu-model,
// and without that the terminal keeps the model it already has.
struct GcuChoice {
    std::uint16_t id = 0;
    std::optional<GcuModel> model;
};

// Everything parseArguments collects; main and prepareTerminals act on it only after the whole
// command line has parsed. An empty statePath means no state file, and an empty eventsEvery means
// no synthetic swipes.
struct Arguments {
    std::vector<Endpoint> endpoints;
    std::vector<std::uint8_t> nodes;
    std::vector<GcuChoice> gcus;
    bool gcuPolling = false;
    bool trace = false;
    bool dumpDemo = false;
    std::vector<cynor::sim::FaultRule> faults;
    std::optional<GcuModel> defaultModel;
    std::vector<std::string> gcuEventTexts;
    std::string statePath;
    std::optional<std::chrono::milliseconds> eventsEvery;
};

// The terminals served when neither the command line nor a state file names any: node 1 and
// GCU unit 1, the library's unit address at load.
constexpr std::uint8_t kDefaultNode = 1;
constexpr std::uint16_t kDefaultGcuUnit = 1;
// A card swipe: status byte bit 0 set, both codes 0.
constexpr std::uint8_t kCardSwipeStatus = 0x01;
// --events-every: the card numbers of the synthetic swipes count up from this one, and a
// terminal whose queue holds this many events (or log entries waiting for polling) gets no more
// until a host collects some. A node terminal logs the swipe with the flag set and code 1.
constexpr unsigned long kFirstSyntheticCard = 10000001;
constexpr std::size_t kMaxQueuedSyntheticEvents = 1000;
constexpr std::uint8_t kSyntheticLogFlags = 0x01;

// The card number as packed decimal digits, two to a byte, high digit first; an odd count of
// digits ends in the filler half-byte 0xF.
std::vector<std::uint8_t> packedDigits(const std::string& digits) {
    // The digits must all be '0' to '9', since nothing here checks them. "123" becomes 0x12 0x3F,
    // and the eight-digit "10000001" becomes 0x10 0x00 0x00 0x01.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const unsigned high = static_cast<unsigned>(digits[i] - '0');
        const unsigned low =
            i + 1 < digits.size() ? static_cast<unsigned>(digits[i + 1] - '0') : 0xF;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Loopback, so the default endpoint can be reached only from the same machine.
constexpr const char* kDefaultHost = "127.0.0.1";

// The arguments after the text must keep the order of its conversions: host, node, unit, first
// card, queue limit, fault settings. The two small integers are widened to unsigned to match %u.
void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: cynor-sim [--tcp ADDR:PORT]... [--pty]... [--gcu-tcp ADDR:PORT]...\n"
        "                 [--gcu-pty]... [--gcu-polling] [--node N]...\n"
        "                 [--gcu ID [--model 412|437]]... [--state FILE.json]\n"
        "                 [--events-every MS] [--gcu-model 412|437] [--gcu-event TEXT]...\n"
        "                 [--gcu-dump-demo] [--trace] [--fault RULE]...\n"
        "\n"
        "Acts as node-addressed and GCU-addressed terminals. Prints one line per\n"
        "endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or SIGTERM.\n"
        "Without --tcp or --pty it listens on %s, on a free port.\n"
        "\n"
        "Endpoints:\n"
        "  --tcp ADDR:PORT   listen on this IPv4 address; port 0 picks a free one\n"
        "  --pty             serve a pseudo-terminal (map it with CYNORMapSerialPort)\n"
        "  --gcu-tcp ADDR:PORT, --gcu-pty\n"
        "                    the same, with GCU-addressed polling frames\n"
        "  --gcu-polling     polling frames (type 0x10) are GCU-addressed on every\n"
        "                    endpoint (by default they are node-addressed)\n"
        "                    A polling frame is answered only by a terminal of its\n"
        "                    endpoint's polling family; one for a unit above 255 is\n"
        "                    GCU-addressed on every endpoint.\n"
        "\n"
        "Terminals (a request reaches only the terminal of its own family and address;\n"
        "one for an address with no terminal gets no reply, as on a shared line):\n"
        "  --node N          serve the node-addressed terminal N (0-255); repeatable\n"
        "  --gcu ID          serve the GCU-addressed terminal of unit ID (0-65535);\n"
        "                    repeatable\n"
        "  --model 412|437   the event layout of the --gcu terminal just named\n"
        "                    (default 412)\n"
        "                    Without --node and --gcu (and no terminal in a state file)\n"
        "                    it serves node %u and GCU unit %u. N and ID are decimal or\n"
        "                    0x-prefixed hexadecimal.\n"
        "  --state FILE.json load the terminals' state from the file when it exists\n"
        "                    (their users, cards, logs, events, dump stores, clocks,\n"
        "                    parameters and memories; its terminals are served too) and\n"
        "                    write it there on SIGINT or SIGTERM\n"
        "  --events-every MS a card swipe stamped with the current time on every terminal\n"
        "                    every MS milliseconds: queued as an event on GCU terminals,\n"
        "                    logged as a transaction on node terminals (card numbers from\n"
        "                    %lu on; at most %zu waiting per terminal)\n"
        "  --gcu-model 412|437\n"
        "                    the event layout of every GCU terminal without --model\n"
        "  --gcu-event TEXT  queue a card-swipe event with this text on every GCU terminal,\n"
        "                    stamped with the simulator's start time; repeatable\n"
        "  --gcu-dump-demo   fill the dump stores of every GCU terminal: a legal-card\n"
        "                    list of 40 cards, a file of 1000 bytes\n"
        "                    (byte i = i mod 251) and an event log of five records\n"
        "                    with 8-byte names, in blocks of 300 bytes\n"
        "\n"
        "Commands a terminal does not know get status 2 (the library's 1006). Command\n"
        "0x7E, the simulator's echo, answers status 0 with the payload as data in both\n"
        "families (node replies put the command byte first); a GCU dump frame whose\n"
        "payload starts with 0x7E is echoed whole.\n"
        "\n"
        "Tracing and faults:\n"
        "  --trace           print every request and reply to stderr\n"
        "  --fault RULE      spoil matching replies, for example\n"
        "                    --fault family=node,command=1,pieces=3,piece-delay=60\n"
        "                    RULE is a comma-separated list of these settings:\n"
        "%s"
        "  --hostile NAME    act as a hostile terminal instead (--hostile help)\n"
        "  --help            show this text\n",
        kDefaultHost, unsigned{kDefaultNode}, unsigned{kDefaultGcuUnit}, kFirstSyntheticCard,
        kMaxQueuedSyntheticEvents, cynor::sim::faultTextHelp().c_str());
}

// A decimal or 0x-prefixed hexadecimal number from min to max.
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long min,
                                         unsigned long max) {
    const auto value =
        cynor::util::parseNumber(text, static_cast<long long>(min), static_cast<long long>(max));
    if (!value) return std::nullopt;
    return static_cast<unsigned long>(*value);
}

// Compares the exact text, so "0412" or "0x19C" is no model even though each is a way to write
// 412.
std::optional<GcuModel> parseModel(std::string_view text) {
    if (text == "412") return GcuModel::Qel412;
    if (text == "437") return GcuModel::Qel437;
    return std::nullopt;
}

// Returns exit status 2 so that the parser can report a bad value and leave in one statement.
int badValue(const char* option, const char* value, const char* expected) {
    std::fprintf(stderr, "cynor-sim: bad %s '%s' (%s)\n", option, value, expected);
    return 2;
}

// Fills arguments; returns -1 to go on, otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments& arguments) {
    // Options take effect from left to right and the first error ends parsing, so --help after a
    // bad value is not reached.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Says only that another argument follows, not that it looks like a value: "--state
        // --trace" names a file called "--trace". Options that need a value but come last fall
        // through to the final branch.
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
            // The increment consumes the value, so the loop goes on with the next option. After
            // it, argv[i - 1] is the option as typed, which lets one message serve both spellings.
            const auto address = cynor::sim::parseTcpAddress(argv[++i]);
            if (!address) return badValue(argv[i - 1], argv[i], "ADDR:PORT");
            arguments.endpoints.push_back({false, *address, option == "--gcu-tcp"});
        } else if (option == "--node" && hasValue) {
            const auto number = parseNumber(argv[++i], 0, 255);
            if (!number) return badValue("--node", argv[i], "0 to 255");
            // The range check above makes this narrowing lossless, as does the one for --gcu with
            // its 16 bits.
            arguments.nodes.push_back(static_cast<std::uint8_t>(*number));
        } else if (option == "--gcu" && hasValue) {
            const auto id = parseNumber(argv[++i], 0, 65535);
            if (!id) return badValue("--gcu", argv[i], "0 to 65535");
            // The model stays empty until a --model follows, which is how prepareTerminals tells
            // an explicit choice from none.
            arguments.gcus.push_back({static_cast<std::uint16_t>(*id), std::nullopt});
        } else if (option == "--model" && hasValue) {
            const auto model = parseModel(argv[++i]);
            if (!model) return badValue("--model", argv[i], "412 or 437");
            if (arguments.gcus.empty()) {
                std::fprintf(stderr, "cynor-sim: --model follows the --gcu it applies to\n");
                return 2;
            }
            // Applies to the latest --gcu only: "--gcu 1 --gcu 2 --model 437" sets unit 2 and
            // leaves unit 1 to the default. A second --model for the same unit replaces the first.
            arguments.gcus.back().model = model;
        } else if (option == "--gcu-model" && hasValue) {
            arguments.defaultModel = parseModel(argv[++i]);
            if (!arguments.defaultModel) return badValue("--gcu-model", argv[i], "412 or 437");
        } else if (option == "--gcu-event" && hasValue) {
            arguments.gcuEventTexts.emplace_back(argv[++i]);
        } else if (option == "--state" && hasValue) {
            arguments.statePath = argv[++i];
            // An empty path is how the rest of the program recognises that no state file was asked
            // for, so an explicit empty name is refused instead of being silently ignored.
            if (arguments.statePath.empty()) return badValue("--state", argv[i], "a file name");
        } else if (option == "--events-every" && hasValue) {
            // The lower bound of 1 matters: with an interval of 0 the deadline in
            // SyntheticEvents::run would never move forward and its loop would spin. The upper
            // bound is 24 hours in milliseconds.
            const auto interval = parseNumber(argv[++i], 1, 86400000);
            if (!interval) return badValue("--events-every", argv[i], "1 to 86400000 ms");
            arguments.eventsEvery = std::chrono::milliseconds(*interval);
        } else if (option == "--fault" && hasValue) {
            // parseFaultText explains a rejected rule through error, and that text is printed as
            // the whole message.
            std::string error;
            auto rule = cynor::sim::parseFaultText(argv[++i], error);
            if (!rule) {
                std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
                return 2;
            }
            arguments.faults.push_back(*rule);
        } else {
            // Reached for unknown options and also for known ones whose value is missing, hence
            // the wording.
            std::fprintf(stderr, "cynor-sim: unknown or incomplete option '%s'\n", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }
    // Port 0 asks for a free port. The per-endpoint polling flag stays false here, but a global
    // --gcu-polling still applies to this endpoint.
    if (arguments.endpoints.empty()) arguments.endpoints.push_back({false, {kDefaultHost, 0}});
    return -1;
}

// The packed timestamp of the local time now.
std::uint32_t packedNow() {
    // Called from the main thread and from the SyntheticEvents thread, so it uses localtime_r with
    // its own buffer instead of localtime's shared one.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 2 is passed on as 2024
    // and 3.
    return cynor::sim::packTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                     local.tm_hour, local.tm_min, local.tm_sec);
}

// Any failure of stat counts as absent, for instance when a directory in the path is missing.
bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Makes the terminals the command line names (or the default ones when neither it nor the
// state file names any) and prepares them as the options say.
void prepareTerminals(cynor::sim::Simulator& simulator, const Arguments& arguments) {
    // Asking the simulator for a terminal is what puts it in service, so the returned object is
    // not needed here.
    for (std::uint8_t number : arguments.nodes) simulator.node(number);
    for (const GcuChoice& choice : arguments.gcus) {
        cynor::sim::GcuTerminal& terminal = simulator.gcu(choice.id);
        // The terminal's own --model wins over --gcu-model. With neither, setModel is not called
        // at all.
        if (const auto model = choice.model ? choice.model : arguments.defaultModel) {
            terminal.setModel(*model);
        }
    }
    // Tested after the named terminals are made and after main has loaded the state file, so a
    // single terminal from either source suppresses both defaults.
    if (simulator.nodeNumbers().empty() && simulator.gcuIds().empty()) {
        simulator.node(kDefaultNode);
        cynor::sim::GcuTerminal& terminal = simulator.gcu(kDefaultGcuUnit);
        if (arguments.defaultModel) terminal.setModel(*arguments.defaultModel);
    }
    // Read once so that the events queued below carry the same time on all terminals.
    const std::uint32_t stamp = packedNow();
    // Walks the simulator's own list rather than the command line's, so terminals from the state
    // file and the default unit get the demo stores and events too.
    for (std::uint16_t id : simulator.gcuIds()) {
        cynor::sim::GcuTerminal& terminal = simulator.gcu(id);
        if (arguments.dumpDemo) terminal.fillDemoStores();
        // Events are queued in command-line order, the same sequence on each terminal.
        for (const std::string& text : arguments.gcuEventTexts) {
            terminal.injectEvent({.timestamp = stamp, .status = kCardSwipeStatus, .text = text});
        }
    }
}

// "cynor-sim: terminals node 1, gcu 1 (412)" on stderr.
void reportTerminals(cynor::sim::Simulator& simulator) {
    std::string line = "cynor-sim: terminals";
    // Starts as a blank and becomes a comma after the first terminal, whichever family that
    // belongs to, so the list needs no trimming at the end.
    const char* separator = " ";
    for (std::uint8_t number : simulator.nodeNumbers()) {
        line += separator + std::string("node ") + std::to_string(number);
        separator = ", ";
    }
    for (std::uint16_t id : simulator.gcuIds()) {
        const bool is412 = simulator.gcu(id).model() == GcuModel::Qel412;
        line +=
            separator + std::string("gcu ") + std::to_string(id) + (is412 ? " (412)" : " (437)");
        separator = ", ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Makes a synthetic card swipe on every terminal at each interval until stopped.
class SyntheticEvents {
public:
    // The thread starts during construction and keeps a reference to the simulator, which must
    // therefore outlive this object.
    SyntheticEvents(cynor::sim::Simulator& simulator, std::chrono::milliseconds interval)
        : thread_([this, &simulator, interval] { run(simulator, interval); }) {}
    ~SyntheticEvents() {
        {
            // The flag changes under the mutex so that the change cannot fall between the thread's
            // check of it and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        // After the join no more swipes are made, so the simulator can be stopped and saved. A
        // tick already under way is completed first.
        thread_.join();
    }
    // The running thread holds this object's address, so a copy could not take it over.
    SyntheticEvents(const SyntheticEvents&) = delete;
    SyntheticEvents& operator=(const SyntheticEvents&) = delete;

private:
    void run(cynor::sim::Simulator& simulator, std::chrono::milliseconds interval) {
        unsigned long card = kFirstSyntheticCard;
        // Ticks follow the steady clock, so setting the system time changes the stamps but not the
        // pace.
        auto next = std::chrono::steady_clock::now() + interval;
        std::unique_lock lock(mutex_);
        // Returns false when the deadline passes, which makes one round of swipes, and true as
        // soon as stopped_ is set, which ends the thread. The mutex is released only while
        // waiting.
        while (!wake_.wait_until(lock, next, [this] { return stopped_; })) {
            // Counts from the previous deadline, not from now, so the time a tick takes does not
            // add up as drift. With an interval of 100 ms the ticks are due at 100, 200, 300;
            // after a delay the overdue ones follow at once.
            next += interval;
            const std::uint32_t stamp = packedNow();
            // All terminals get the same card in a tick. The number advances even when a terminal
            // is skipped, so its later swipes show a gap.
            const std::string text = std::to_string(card++);
            // The list is read anew on each tick instead of being kept from the start.
            for (std::uint16_t id : simulator.gcuIds()) {
                cynor::sim::GcuTerminal& terminal = simulator.gcu(id);
                // Checked before adding: with 999 waiting the event goes in, with 1000 the
                // terminal is passed over until a host collects some.
                if (terminal.pendingEvents() >= kMaxQueuedSyntheticEvents) continue;
                terminal.injectEvent(
                    {.timestamp = stamp, .status = kCardSwipeStatus, .text = text});
            }
            for (std::uint8_t number : simulator.nodeNumbers()) {
                cynor::sim::NodeTerminal& terminal = simulator.node(number);
                // Counts the entries not yet polled, not the whole log, so polling makes room
                // under this limit even though the log itself keeps its entries.
                if (terminal.pendingPollEntries() >= kMaxQueuedSyntheticEvents) continue;
                // A full log takes no more entries; the swipe is then lost, as on a terminal.
                terminal.recordTransaction(kSyntheticLogFlags, stamp, packedDigits(text));
            }
        }
    }

    // Guards stopped_ only; it is not a lock on the simulator.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    // Declared last because members are initialised in this order: the thread uses the mutex, the
    // condition and the flag from its first moment, so they must exist before it starts.
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    // Must run before parseArguments, which has no branch for --hostile and would refuse it as
    // unknown. A negative status means to carry on as the normal simulator.
    if (const int status = cynor::sim::runHostileProgram(argc, argv); status >= 0) return status;
    Arguments arguments;
    if (const int status = parseArguments(argc, argv, arguments); status >= 0) return status;

    // The signals are taken by sigwait below, so every thread the simulator starts blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this comes before the simulator
    // exists. A signal that arrives during start-up stays pending and is taken by sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    cynor::sim::Options options;
    options.printEndpoints = true;
    options.traceFrames = arguments.trace;
    cynor::sim::Simulator simulator(options);
    // Loading comes before prepareTerminals so that options apply on top of the loaded state. A
    // file that does not exist yet is no error; it is created at the end.
    if (!arguments.statePath.empty() && fileExists(arguments.statePath)) {
        std::string error;
        if (!cynor::sim::loadStateFile(arguments.statePath, simulator, error)) {
            std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
            // Leaving here, as on the later start-up errors, skips the save, so the existing file
            // is not overwritten.
            return 2;
        }
    }
    prepareTerminals(simulator, arguments);
    reportTerminals(simulator);
    // Terminals and faults are in place before an endpoint opens, so they already apply to the
    // first request.
    for (const auto& rule : arguments.faults) simulator.addFault(rule.match, rule.fault);
    for (const Endpoint& endpoint : arguments.endpoints) {
        // Either flag is enough: --gcu-polling turns all endpoints to the GCU family, while
        // --gcu-tcp and --gcu-pty turn only their own.
        const Family polling =
            endpoint.gcuPolling || arguments.gcuPolling ? Family::Gcu : Family::Node;
        // An empty result is the failure sign.
        if (endpoint.pty && simulator.openPty(polling).empty()) {
            std::fprintf(stderr, "cynor-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        // A result of 0 means failure, also when port 0 was requested.
        if (!endpoint.pty &&
            simulator.listenTcp(endpoint.address.host, endpoint.address.port, polling) == 0) {
            std::fprintf(stderr, "cynor-sim: cannot listen on %s:%u\n",
                         endpoint.address.host.c_str(), endpoint.address.port);
            return 1;
        }
    }

    // sigwait needs somewhere to store the signal number; both signals lead to the same shutdown.
    int received = 0;
    {
        // The inner block ends the swipe thread before the simulator is stopped and its state
        // written. The optional builds the object in place, since it can be neither copied nor
        // moved.
        std::optional<SyntheticEvents> events;
        if (arguments.eventsEvery) events.emplace(simulator, *arguments.eventsEvery);
        sigwait(&stopSignals, &received);
    }
    simulator.stop();
    if (!arguments.statePath.empty()) {
        std::string error;
        // A failed save changes the exit status to 1, so a calling script can notice that the
        // state was not kept.
        if (!cynor::sim::saveStateFile(arguments.statePath, simulator, error)) {
            std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "cynor-sim: state written to %s\n", arguments.statePath.c_str());
    }
    return 0;
}
