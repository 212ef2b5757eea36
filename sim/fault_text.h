// The text form of a fault, as the cynor-sim program takes it on its command line:
// comma-separated settings, for example
//   family=node,command=1,pieces=3,piece-delay=60
//   family=gcu,type=0x02,status=1,detail=0x1234,times=2
// Matching:  family=node|gcu (default node), command=N, type=N (frame type).
// Reply:     status=N, detail=N, raw=HEX, wrong-crc, no-end, truncate=N, stray=HEX.
// Delivery:  silent, close, first-delay=MS, pieces=K, piece-delay=MS.
// Count:     times=N (default: every matching reply).
// Numbers are decimal or 0x-prefixed hexadecimal; HEX is pairs of hex digits, optionally
// separated by ':'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "simulator.h"

namespace cynor::sim {

struct FaultRule {
    FaultMatch match;
    Fault fault;
};

// The rule the text describes; empty with a message in error when the text is malformed.
std::optional<FaultRule> parseFaultText(std::string_view text, std::string& error);

// The settings the text form understands, one line each, for --help.
std::string faultTextHelp();

}  // namespace cynor::sim
