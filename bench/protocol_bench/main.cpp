// The protocol benchmark: every transaction kind, whole jobs, many channels at once, opening and
// closing, and byte rates, each beside the floor of a minimal raw client. Prints one table and
// writes the same figures as JSON.
//
//   protocol_bench [--json FILE] [--conversion FILE] [--quick] [--only PART]
//                  [--tcp-repetitions N] [--pty-repetitions N] [--rounds N] [--filter TEXT]
//
// PART is one of transactions, jobs, concurrency, open-close, rates, reply (every transaction
// kind under reply pacing), reply-jobs, reply-concurrency.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "context.h"
#include "cynor.h"
#include "measure.h"

namespace cynor::bench {
namespace {

// 1023 channels, as many floor sockets, the simulator's end of each, the pseudo-terminals.
constexpr std::size_t kDescriptorsWanted = 8192;

// Options take effect from left to right, so a later one wins: --tcp-repetitions 50 before --quick
// ends as 4, after it as 50. False makes main() print the usage and return 2.
bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Moves i on to the value, so the loop does not read it as an option.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (option == "--quick") {
            settings.tcpRepetitions = 4;
            settings.ptyRepetitions = 2;
            settings.logEntries = 1000;
            settings.dumpBytes = 50'000;
            settings.concurrencyRounds = 1;
            settings.pollsPerThread = 2;
            continue;
        }
        const char* text = value();
        if (text == nullptr) {
            return false;
        }
        if (option == "--json") {
            settings.json = text;
        } else if (option == "--conversion") {
            settings.conversionResults = text;
        } else if (option == "--only") {
            settings.only = text;
        } else if (option == "--filter") {
            settings.filter = text;
        } else if (option == "--tcp-repetitions") {
            // atoi() gives 0 for text that is not a number, and the lower bound turns that, like a
            // negative count, into 1.
            settings.tcpRepetitions = std::max(1, std::atoi(text));
        } else if (option == "--pty-repetitions") {
            settings.ptyRepetitions = std::max(1, std::atoi(text));
        } else if (option == "--rounds") {
            settings.concurrencyRounds = std::max(1, std::atoi(text));
        } else {
            return false;
        }
    }
    return true;
}

// Describes the settings as parsed, so it must be called after parse().
std::string repetitionsText(const Settings& s) {
    return "repetitions: " + std::to_string(s.tcpRepetitions) + " library + " +
           std::to_string(s.tcpRepetitions) + " floor calls per TCP row, " +
           std::to_string(s.ptyRepetitions) + " + " + std::to_string(s.ptyRepetitions) +
           " per pty row; jobs once; concurrency " + std::to_string(s.concurrencyRounds) +
           " rounds of " + std::to_string(s.pollsPerThread) + " polls per thread; " +
           "open/close " + std::to_string(s.openCloseChannels) + " channels once each way";
}

}  // namespace

ChildSimulator::~ChildSimulator() {
    // The order matters: closing the control pipe gives the child the end of file it waits for,
    // and only then can waitpid() return. Waiting first would block for good. This also collects a
    // child whose start() failed after the fork.
    if (control_ >= 0) {
        ::close(control_);
    }
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

// The child serves until the parent closes its end of the control pipe.
bool ChildSimulator::start() {
    // The port pipe carries the port number from child to parent. The control pipe carries no
    // data; its closing is the signal to stop.
    int portPipe[2];
    int controlPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(controlPipe) != 0) {
        return false;
    }
    // The child gets copies of all four pipe ends. Each process closes the two it does not use,
    // since an end of file arrives only when the last copy of a write end is gone.
    child_ = ::fork();
    if (child_ < 0) {
        return false;
    }
    if (child_ == 0) {
        ::close(portPipe[0]);
        ::close(controlPipe[1]);
        int status = 1;
        {
            // The enclosing block destroys the simulator before _exit(), which runs no destructors
            // itself.
            sim::Simulator simulator;
            simulator.gcu(kGcuUnit);  // terminals answer only the addresses they serve
            const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
            // The port is sent as raw bytes, since both ends are the same program. A port of 0 is
            // sent as well, so the parent learns of the failure, but the child then stops instead
            // of serving.
            if (::write(portPipe[1], &port, sizeof port) == sizeof port && port != 0) {
                char byte = 0;
                while (::read(controlPipe[0], &byte, 1) > 0 || errno == EINTR) {
                }
                status = 0;
            }
            simulator.stop();
        }
        ::_exit(status);
    }
    ::close(portPipe[1]);
    ::close(controlPipe[0]);
    // Kept open for the life of this object, as closing it ends the child.
    control_ = controlPipe[1];
    std::uint16_t port = 0;
    // Blocks until the child has reported. If the child exits without writing, the read returns 0
    // bytes, because the parent has closed its own copy of the write end, and start() fails.
    const bool got = ::read(portPipe[0], &port, sizeof port) == sizeof port;
    ::close(portPipe[0]);
    port_ = got ? port : 0;
    return port_ != 0;
}

}  // namespace cynor::bench

int main(int argc, char** argv) {
    using namespace cynor::bench;
    Context context;
    if (!parse(argc, argv, context.settings)) {
        std::fprintf(stderr,
                     "usage: protocol_bench [--json FILE] [--conversion FILE] [--quick] "
                     "[--only transactions|jobs|concurrency|open-close|rates|reply|reply-jobs|"
                     "reply-concurrency] "
                     "[--tcp-repetitions N] [--pty-repetitions N] [--rounds N] "
                     "[--filter TEXT]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit(kDescriptorsWanted);
    // Before any thread of this process exists.
    ChildSimulator child;
    if (child.start()) {
        context.child = &child;
    } else {
        std::fprintf(stderr, "the simulator process did not start\n");
    }
    context.sim = std::make_unique<cynor::sim::Simulator>();
    // The terminals every row addresses (terminals answer only the addresses they serve).
    context.sim->node(kNode);
    context.sim->gcu(kGcuUnit);
    context.nodePort = context.sim->listenTcp("127.0.0.1", 0, cynor::sim::Family::Node);
    context.gcuPort = context.sim->listenTcp("127.0.0.1", 0, cynor::sim::Family::Gcu);
    if (context.nodePort == 0 || context.gcuPort == 0) {
        std::fprintf(stderr, "the simulator does not listen\n");
        return 1;
    }
    vqSetGcuID(kGcuUnit);
    context.report.setRepetitions(repetitionsText(context.settings));

    struct Part {
        const char* name;
        bool (*run)(Context&);
    };
    const Part parts[] = {
        {"transactions", runTransactions}, {"jobs", runWholeJobs},
        {"concurrency", runConcurrency},   {"open-close", runOpenClose},
        {"rates", runThroughput},          {"reply", runReplyRows},
        {"reply-jobs", runReplyJobs},      {"reply-concurrency", runReplyConcurrency}};
    bool allRan = true;
    for (const Part& part : parts) {
        if (!context.settings.only.empty() && context.settings.only != part.name) {
            continue;
        }
        std::fprintf(stderr, "%s\n", part.name);
        allRan = part.run(context) && allRan;
    }
    context.sim->stop();

    context.report.note(
        "Floor: a raw client in this program sending the same frames with the same pauses "
        "(10 ms after the purge, 100/200 ms after the write, the gather delays, the channel's "
        "10 ms pacing around reads and writes) and reading the same way; library and floor "
        "alternate within each row.");
    context.report.note(
        "Bare client (reply-pacing rows): the same frames, no pause anywhere, each reply read "
        "until it is whole; for whole jobs, the job's own frames sent again in order.");
    context.report.note(
        "CPU: user + system time of the calling thread (CLOCK_THREAD_CPUTIME_ID) per call.");
    context.report.print();
    const std::filesystem::path json(context.settings.json);
    if (json.has_parent_path()) {
        std::error_code ignored;  // a folder that cannot be made fails the write below
        std::filesystem::create_directories(json.parent_path(), ignored);
    }
    if (!context.report.writeJson(context.settings.json)) {
        std::fprintf(stderr, "cannot write %s\n", context.settings.json.c_str());
        return 1;
    }
    std::printf("JSON: %s\n", context.settings.json.c_str());
    return allRan ? 0 : 1;
}
