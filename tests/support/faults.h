// Faults for the simulator, named by what they spoil in a reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "simulator.h"
#include "support/bytes.h"

namespace cynor::test {

sim::Fault statusFault(std::uint8_t status);
// Exactly these bytes instead of the reply.
sim::Fault rawFault(Bytes reply);
// The reply (or the fault's own raw reply) in pieces, delay apart.
sim::Fault piecesFault(int pieces, std::chrono::milliseconds delay, sim::Fault fault = {});
sim::Fault wrongCrcFault();
sim::Fault dropEndFault();
sim::Fault truncateFault(std::size_t size);
sim::Fault silentFault();

}  // namespace cynor::test
