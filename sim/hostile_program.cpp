/*
 * Turns the command line into one running terminal and keeps the process alive until it is told to
 * stop. The arguments are read completely before anything is opened, so a bad option or behaviour
 * ends the run with status 2 and no endpoint. The stop signals are blocked next, then the terminal
 * is created and its endpoints are opened and printed one by one, and the main thread waits for a
 * signal. That order matters: threads inherit the signal mask, and a reader of the output learns
 * from it where to connect.
 */
#include "hostile_program.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hostile_terminal.h"
#include "tcp_address.h"

namespace cynor::sim {
namespace {

// The behaviour stays text here because "help" is accepted as well as the table's names;
// runHostileProgram looks it up after parsing.
struct HostileArguments {
    std::string behaviour;
    std::vector<TcpAddress> tcp;
    int ptys = 0;
    HostileOptions options;
};

// The stream is a parameter because requested help goes to stdout with status 0, while help after
// a mistake goes to stderr with status 2.
void printHostileUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cynor-sim --hostile BEHAVIOUR [--tcp ADDR:PORT]... [--pty]...\n"
                 "                 [--gcu-polling] [--seed N] [--trace]\n"
                 "\n"
                 "Acts as a hostile terminal that answers requests with crafted replies. Prints\n"
                 "one line per endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or\n"
                 "SIGTERM. Without --tcp or --pty it listens on 127.0.0.1, on a free port.\n"
                 "Every dump is ended after %zu spoiled dump frames.\n"
                 "\n"
                 "Behaviours:\n%s",
                 kSpoiledDumpFrames, hostilityHelp().c_str());
}

// Fills the arguments; -1 to go on, otherwise the exit status.
int parseHostileArguments(int argc, char** argv, HostileArguments& arguments) {
    // An option with a value takes it by advancing i. When the value is missing, hasValue is false
    // and the option falls through to the last branch, which is why that message says "unknown or
    // incomplete".
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--hostile" && hasValue) {
            arguments.behaviour = argv[++i];
        } else if (option == "--tcp" && hasValue) {
            const auto listen = parseTcpAddress(argv[++i]);
            if (!listen) {
                // The ++i above has already moved on, so argv[i] is the rejected address and not
                // the option.
                std::fprintf(stderr, "cynor-sim: bad --tcp address '%s' (ADDR:PORT)\n", argv[i]);
                return 2;
            }
            arguments.tcp.push_back(*listen);
        } else if (option == "--pty") {
            ++arguments.ptys;
        } else if (option == "--gcu-polling") {
            arguments.options.pollingFamily = Family::Gcu;
        } else if (option == "--seed" && hasValue) {
            // Base 0 accepts the C prefixes: "0x10" gives 16 and "010" gives 8.
            arguments.options.seed =
                static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (option == "--trace") {
            arguments.options.traceFrames = true;
        } else {
            std::fprintf(stderr, "cynor-sim: unknown or incomplete option '%s' with --hostile\n",
                         argv[i]);
            printHostileUsage(stderr);
            return 2;
        }
    }
    // Checked after the loop, so a bad option anywhere on the line still wins over the help text.
    if (arguments.behaviour == "help") {
        printHostileUsage(stdout);
        return 0;
    }
    // Port 0 lets the system choose a free port. The default applies only when no endpoint was
    // asked for; --pty alone opens no TCP port.
    if (arguments.tcp.empty() && arguments.ptys == 0) arguments.tcp.push_back({"127.0.0.1", 0});
    return -1;
}

// A --hostile without a value counts too, so that the parser reports it as incomplete instead of
// the caller going on with another mode.
bool asksForHostile(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--hostile") return true;
    }
    return false;
}

}  // namespace

int runHostileProgram(int argc, char** argv) {
    if (!asksForHostile(argc, argv)) return -1;
    HostileArguments arguments;
    if (const int status = parseHostileArguments(argc, argv, arguments); status >= 0) {
        return status;
    }
    const auto hostility = hostilityFromName(arguments.behaviour);
    if (!hostility) {
        std::fprintf(stderr, "cynor-sim: unknown behaviour '%s'\n", arguments.behaviour.c_str());
        printHostileUsage(stderr);
        return 2;
    }

    // The signals are taken by sigwait below, so every thread the terminal starts blocks them.
    sigset_t stopSignals;
    // sigwait needs these signals blocked: unblocked, their default action would end the process
    // before terminal.stop() runs.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HostileTerminal terminal(*hostility, arguments.options);
    for (const TcpAddress& listen : arguments.tcp) {
        // Returns the port really bound, which is the one to print when 0 was asked for; 0 as a
        // result means failure.
        const std::uint16_t port = terminal.listenTcp(listen.host, listen.port);
        if (port == 0) {
            std::fprintf(stderr, "cynor-sim: cannot listen on %s:%u\n", listen.host.c_str(),
                         unsigned{listen.port});
            return 1;
        }
        std::printf("tcp %s %u\n", listen.host.c_str(), unsigned{port});
    }
    for (int i = 0; i < arguments.ptys; ++i) {
        const std::string path = terminal.openPty();
        if (path.empty()) {
            std::fprintf(stderr, "cynor-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        std::printf("pty %s\n", path.c_str());
    }
    // Output to a pipe is buffered in full, so without the flush a parent process would wait for
    // the endpoint lines while sigwait blocks.
    std::fflush(stdout);

    int received = 0;
    // Either signal means the same, so the number received is not looked at.
    sigwait(&stopSignals, &received);
    terminal.stop();
    return 0;
}

}  // namespace cynor::sim
