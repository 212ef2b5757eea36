// The terminal families the simulator serves, each registered once in terminal_family.cpp: its
// name (in traces, messages and cynor-sim's options), its addresses and how to make one of its
// terminals. Adding a family is its terminal's files and one line there.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "frames.h"
#include "terminal.h"

namespace cynor::sim {

struct TerminalFamily {
    Family family;
    std::string_view name;       // "node", "gcu"
    std::string_view addressOf;  // what the address is called: "number", "id"
    std::uint16_t maxAddress;
    std::unique_ptr<Terminal> (*make)(std::uint16_t address);
};

std::span<const TerminalFamily> terminalFamilies();
const TerminalFamily& terminalFamily(Family family);

}  // namespace cynor::sim
