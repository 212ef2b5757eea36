// cynor-sim's command line, read with CLI11 into one set of options for both modes: serving
// the simulated terminals (with faults) and serving a hostile terminal (--hostile).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault_text.h"
#include "frames.h"
#include "gcu_events.h"
#include "hostile_terminal.h"
#include "reply_pacing.h"
#include "request_log.h"
#include "tcp_address.h"

namespace cynor::sim::program {

struct EndpointChoice {
    bool pty = false;
    TcpAddress address;  // TCP only
    bool gcuPolling = false;
};

// A terminal the command line names, with what follows it.
struct TerminalChoice {
    Family family = Family::Node;
    std::uint16_t address = 0;
    std::optional<GcuModel> model;
    std::optional<ReplyPacing> pacing;
};

struct ProgramOptions {
    std::vector<EndpointChoice> endpoints;  // never empty once read
    std::vector<TerminalChoice> terminals;
    bool gcuPolling = false;
    bool trace = false;
    bool dumpDemo = false;
    std::vector<FaultRule> faults;
    std::optional<GcuModel> defaultModel;
    // The pacing of every terminal that names none of its own.
    std::optional<ReplyPacing> defaultPacing;
    std::vector<std::string> gcuEventTexts;
    std::string statePath;
    std::chrono::milliseconds saveEvery{2000};
    std::optional<std::chrono::milliseconds> eventsEvery;
    std::size_t requestLogSize = RequestLog::kDefaultCapacity;
    // Hostile mode.
    std::optional<Hostility> hostile;
    HostileOptions hostileOptions;
};

struct ReadOptions {
    ProgramOptions options;
    // -1: run; otherwise the program ends with this status (after --help, --version or a
    // refusal, already printed).
    int exitStatus = -1;
};

ReadOptions readProgramOptions(int argc, char** argv);

}  // namespace cynor::sim::program
