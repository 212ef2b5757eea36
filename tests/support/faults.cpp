#include "support/faults.h"

#include <utility>

namespace cynor::test {

sim::Fault statusFault(std::uint8_t status) {
    sim::Fault fault;
    fault.status = status;
    return fault;
}

sim::Fault rawFault(Bytes reply) {
    sim::Fault fault;
    fault.rawReply = std::move(reply);
    return fault;
}

sim::Fault piecesFault(int pieces, std::chrono::milliseconds delay, sim::Fault fault) {
    fault.pieces = pieces;
    fault.pieceDelay = delay;
    return fault;
}

sim::Fault wrongCrcFault() {
    sim::Fault fault;
    fault.wrongCrc = true;
    return fault;
}

sim::Fault dropEndFault() {
    sim::Fault fault;
    fault.dropEndByte = true;
    return fault;
}

sim::Fault truncateFault(std::size_t size) {
    sim::Fault fault;
    fault.truncateTo = size;
    return fault;
}

sim::Fault silentFault() {
    sim::Fault fault;
    fault.silent = true;
    return fault;
}

}  // namespace cynor::test
