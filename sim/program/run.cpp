#include "run.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "options.h"
#include "packed_time.h"
#include "simulator.h"
#include "state_file.h"
#include "state_keeper.h"
#include "synthetic_swipes.h"
#include "terminal_family.h"
#include "util/stop_request.h"

namespace cynor::sim::program {
namespace {

// The terminals served when neither the command line nor a state file names any: node 1 and
// GCU unit 1, the library's unit address at load.
constexpr std::uint8_t kDefaultNode = 1;
constexpr std::uint16_t kDefaultGcuUnit = 1;
// A card swipe: status byte bit 0 set, both codes 0.
constexpr std::uint8_t kCardSwipeStatus = 0x01;

bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

using TerminalKeys = std::set<std::pair<Family, std::uint16_t>>;

TerminalKeys terminalKeys(const Simulator& simulator) {
    TerminalKeys keys;
    for (const Terminal* terminal : simulator.terminals()) {
        keys.insert({terminal->family(), terminal->address()});
    }
    return keys;
}

// Makes the terminals the command line names (or the default ones when neither it nor the
// state file names any) and prepares them as the options say. The clocks of GCU terminals the
// state file did not hold tick on from a new terminal's time, as node clocks do.
void prepareTerminals(Simulator& simulator, const ProgramOptions& options,
                      const TerminalKeys& fromState) {
    for (const TerminalChoice& choice : options.terminals) {
        Terminal& terminal = simulator.terminal(choice.family, choice.address);
        if (choice.family == Family::Gcu) {
            if (const auto model = choice.model ? choice.model : options.defaultModel) {
                static_cast<GcuTerminal&>(terminal).setModel(*model);
            }
        }
        if (const auto pacing = choice.pacing ? choice.pacing : options.defaultPacing) {
            terminal.setReplyPacing(*pacing);
        }
    }
    if (simulator.terminals().empty()) {
        simulator.node(kDefaultNode);
        GcuTerminal& gcu = simulator.gcu(kDefaultGcuUnit);
        if (options.defaultModel) gcu.setModel(*options.defaultModel);
        if (options.defaultPacing) {
            for (Terminal* terminal : simulator.terminals())
                terminal->setReplyPacing(*options.defaultPacing);
        }
    }
    const std::uint32_t stamp = packedNow();
    for (Terminal* terminal : simulator.terminals()) {
        const bool fresh = fromState.count({terminal->family(), terminal->address()}) == 0;
        if (terminal->family() != Family::Gcu) continue;
        auto& gcu = static_cast<GcuTerminal&>(*terminal);
        if (fresh) gcu.setClock(gcu.clock(), NodeClock::Mode::Ticking);
        if (options.dumpDemo) gcu.fillDemoStores();
        for (const std::string& text : options.gcuEventTexts) {
            gcu.injectEvent({.timestamp = stamp, .status = kCardSwipeStatus, .text = text});
        }
    }
}

// "cynor-sim: terminals node 1, gcu 1 (412)" on stderr.
void reportTerminals(const Simulator& simulator) {
    std::string line = "cynor-sim: terminals";
    const char* separator = " ";
    for (const Terminal* terminal : simulator.terminals()) {
        line += separator + terminal->describe();
        separator = ", ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Every endpoint of the command line; false (with the message printed) when one cannot be
// served.
template <typename Server>
bool serveEndpoints(Server& server, const ProgramOptions& options) {
    for (const EndpointChoice& endpoint : options.endpoints) {
        const Family polling =
            endpoint.gcuPolling || options.gcuPolling ? Family::Gcu : Family::Node;
        if (endpoint.pty && server.openPty(polling).empty()) {
            std::fprintf(stderr, "cynor-sim: cannot open a pseudo-terminal\n");
            return false;
        }
        if (!endpoint.pty &&
            server.listenTcp(endpoint.address.host, endpoint.address.port, polling) == 0) {
            std::fprintf(stderr, "cynor-sim: cannot listen on %s:%u\n",
                         endpoint.address.host.c_str(), unsigned{endpoint.address.port});
            return false;
        }
    }
    return true;
}

// The hostile terminal's endpoints take its own polling family; it prints their lines itself.
struct HostileServer {
    HostileTerminal& terminal;
    std::string openPty(Family) {
        std::string path = terminal.openPty();
        if (!path.empty()) std::printf("pty %s\n", path.c_str());
        return path;
    }
    std::uint16_t listenTcp(const std::string& host, std::uint16_t port, Family) {
        const std::uint16_t chosen = terminal.listenTcp(host, port);
        if (chosen != 0) std::printf("tcp %s %u\n", host.c_str(), unsigned{chosen});
        return chosen;
    }
};

int runHostile(const ProgramOptions& options, util::StopRequest& stop) {
    HostileTerminal terminal(*options.hostile, options.hostileOptions);
    HostileServer server{terminal};
    if (!serveEndpoints(server, options)) return 1;
    std::fflush(stdout);
    stop.wait();
    terminal.stop();
    return 0;
}

// Loads the state file when there is one; false (with the message printed) when it is refused.
bool loadState(Simulator& simulator, const std::string& path) {
    std::string error;
    if (!stateWritable(path, error)) {
        std::fprintf(stderr, "cynor-sim: --state %s\n", error.c_str());
        return false;
    }
    if (fileExists(path) && !loadStateFile(path, simulator, error)) {
        std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
        return false;
    }
    return true;
}

int runSimulator(const ProgramOptions& options, util::StopRequest& stop) {
    Simulator simulator({.printEndpoints = true,
                         .traceFrames = options.trace,
                         .requestLogSize = options.requestLogSize});
    const bool keepsState = !options.statePath.empty();
    if (keepsState && !loadState(simulator, options.statePath)) return 2;
    prepareTerminals(simulator, options, terminalKeys(simulator));
    reportTerminals(simulator);
    for (const FaultRule& rule : options.faults) simulator.addFault(rule.match, rule.fault);
    if (!serveEndpoints(simulator, options)) return 1;
    {
        std::optional<StateKeeper> keeper;
        if (keepsState) keeper.emplace(simulator, options.statePath, options.saveEvery);
        std::optional<SyntheticSwipes> swipes;
        if (options.eventsEvery) swipes.emplace(simulator, *options.eventsEvery);
        stop.wait();
        swipes.reset();
        simulator.stop();
        if (keeper) {
            std::string error;
            if (!keeper->save(error)) {
                std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
                return 1;
            }
            std::fprintf(stderr, "cynor-sim: state written to %s\n", options.statePath.c_str());
        }
    }
    return 0;
}

}  // namespace

int runProgram(int argc, char** argv) {
    const ReadOptions read = readProgramOptions(argc, argv);
    if (read.exitStatus >= 0) return read.exitStatus;
    // Before any thread starts, so that SIGINT and SIGTERM reach only the stop request.
    util::StopRequest stop;
    const util::SignalStop signals(stop);
    return read.options.hostile ? runHostile(read.options, stop) : runSimulator(read.options, stop);
}

}  // namespace cynor::sim::program
