// Maintenance commands of a node-addressed terminal: erase its storage (20), clear its log (8)
// and its card list (7), and command 9.
#include "node/maintenance.h"

#include "node/erase_code.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kEraseFlashCommand = 20;
constexpr std::uint8_t kDeleteAllLogCommand = 8;
constexpr std::uint8_t kDeleteAllCardCommand = 7;
constexpr std::uint8_t kRestartSetCommand = 9;

}  // namespace

int eraseFlash(const Target& target) {
    return writeShortCommand(target, kEraseFlashCommand, kEraseFlashCode);
}

int deleteAllLog(const Target& target) { return writeShortCommand(target, kDeleteAllLogCommand); }

int deleteAllCards(const Target& target) {
    return writeShortCommand(target, kDeleteAllCardCommand);
}

int restartSet(const Target& target) { return writeShortCommand(target, kRestartSetCommand); }

}  // namespace cynor::node
