#include "terminal_family.h"

#include <array>

#include "gcu_terminal.h"
#include "node_terminal.h"

namespace cynor::sim {
namespace {

std::unique_ptr<Terminal> makeNode(std::uint16_t address) {
    return std::make_unique<NodeTerminal>(static_cast<std::uint8_t>(address));
}

std::unique_ptr<Terminal> makeGcu(std::uint16_t address) {
    return std::make_unique<GcuTerminal>(address);
}

constexpr std::array kFamilies{
    TerminalFamily{Family::Node, "node", "number", 255, makeNode},
    TerminalFamily{Family::Gcu, "gcu", "id", 65535, makeGcu},
};

}  // namespace

std::span<const TerminalFamily> terminalFamilies() { return kFamilies; }

const TerminalFamily& terminalFamily(Family family) {
    for (const TerminalFamily& entry : kFamilies) {
        if (entry.family == family) return entry;
    }
    return kFamilies.front();
}

}  // namespace cynor::sim
