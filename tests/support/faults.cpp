/*
 * Builds sim::Fault values for tests, most of them from a default fault with one field changed.
 * The helper runs the given lambda before it returns, so capturing the caller's parameters by
 * reference is sound.
 */
#include "support/faults.h"

#include <utility>

namespace cynor::test {
namespace {

// A fault that spoils nothing until change sets what it spoils.
template <typename Change>
sim::Fault spoiling(Change change) {
    sim::Fault fault;
    change(fault);
    return fault;
}

}  // namespace

sim::Fault statusFault(std::uint8_t status) {
    return spoiling([&](sim::Fault& fault) { fault.status = status; });
}

sim::Fault rawFault(Bytes reply) {
    return spoiling([&](sim::Fault& fault) { fault.rawReply = std::move(reply); });
}

// Changes the fault passed in instead of a new one, so splitting combines with other faults: one
// with wrongCrc set keeps it.
sim::Fault piecesFault(int pieces, std::chrono::milliseconds delay, sim::Fault fault) {
    fault.pieces = pieces;
    fault.pieceDelay = delay;
    return fault;
}

sim::Fault wrongCrcFault() {
    return spoiling([](sim::Fault& fault) { fault.wrongCrc = true; });
}

sim::Fault dropEndFault() {
    return spoiling([](sim::Fault& fault) { fault.dropEndByte = true; });
}

sim::Fault truncateFault(std::size_t size) {
    return spoiling([&](sim::Fault& fault) { fault.truncateTo = size; });
}

sim::Fault silentFault() {
    return spoiling([](sim::Fault& fault) { fault.silent = true; });
}

}  // namespace cynor::test
