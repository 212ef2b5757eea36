// Requests to a terminal over MQTT: `cynor/<site>/<terminal>/cmd/<name>` with a JSON payload,
// answered on the request's MQTT 5 response topic with its correlation data. A terminal takes
// only the commands its configuration lists; anything else is refused with a reason.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "terminal_source.h"

namespace cynor::gateway {

struct CommandRequest {
    std::string terminal;
    std::string name;
    std::string payload;
    std::string responseTopic;
    std::vector<std::uint8_t> correlation;
};

struct CommandResponse {
    std::string topic;
    std::vector<std::uint8_t> correlation;
    std::string payload;
};

// A checked request, ready for the terminal's worker.
struct CommandCall {
    CommandKind kind;
    nlohmann::json arguments;
};

// The refusal document {"ok": false, "command": NAME, "error": REASON}.
std::string refusal(const std::string& name, const std::string& reason);

// Checks the request against the terminal's configuration and the command's arguments:
// the call, or the reason it is refused.
struct Checked {
    std::optional<CommandCall> call;
    std::string reason;
};
Checked checkCommand(const TerminalConfig& terminal, const std::string& name,
                     const std::string& payload);

// Runs a checked call on the terminal (on its worker's thread) and gives the answer document.
std::string runCommand(TerminalSource& source, const CommandCall& call);

}  // namespace cynor::gateway
