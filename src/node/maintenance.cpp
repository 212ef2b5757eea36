// Maintenance commands of a node-addressed terminal: erase its storage (20), clear its log (8)
// and its card list (7), and command 9.
#include "node/erase_code.h"
#include "node/node_call.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kEraseFlashCommand = 20;
constexpr std::uint8_t kDeleteAllLogCommand = 8;
constexpr std::uint8_t kDeleteAllCardCommand = 7;
constexpr std::uint8_t kRestartSetCommand = 9;

}  // namespace
}  // namespace cynor::node

using cynor::node::makeTarget;
using cynor::node::writeShortCommand;

extern "C" {

CYNOR_API int CYNOR_CALL qelEraseFlash(int handle, int node, unsigned int timeoutMs) noexcept {
    return writeShortCommand(makeTarget(handle, node, timeoutMs), cynor::node::kEraseFlashCommand,
                             cynor::node::kEraseFlashCode);
}

CYNOR_API int CYNOR_CALL qelDeleteAllLog(int handle, int node, unsigned int timeoutMs) noexcept {
    return writeShortCommand(makeTarget(handle, node, timeoutMs),
                             cynor::node::kDeleteAllLogCommand);
}

CYNOR_API int CYNOR_CALL qelDeleteAllCard(int handle, int node, unsigned int timeoutMs) noexcept {
    return writeShortCommand(makeTarget(handle, node, timeoutMs),
                             cynor::node::kDeleteAllCardCommand);
}

CYNOR_API int CYNOR_CALL qelRestartSet(int handle, int node, unsigned int timeoutMs) noexcept {
    return writeShortCommand(makeTarget(handle, node, timeoutMs), cynor::node::kRestartSetCommand);
}

}  // extern "C"
