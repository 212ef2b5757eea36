// The polling replies of the hostile behaviours that lie about entries and events: a node
// terminal's log entries, a GCU terminal's events.
#pragma once

#include <cstdint>
#include <vector>

#include "frames.h"
#include "hostile_terminal.h"

namespace cynor::sim {

// The data of a polling reply, for EntryCountsLie, OversizedEvents and TextsWithoutNul: the
// count, then the entries (node) or events (GCU). EntryCountsLie announces 255: with an even
// seed, as many entries or event bytes as the library's polling capacity holds; with an odd
// one, a single entry or 20 event bytes.
std::vector<std::uint8_t> craftedPollingData(Hostility hostility, Family family,
                                             std::uint32_t seed);

}  // namespace cynor::sim
