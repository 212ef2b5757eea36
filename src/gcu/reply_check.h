// The check a GCU-addressed command makes before it takes anything out of a set or dump reply:
// the bytes received must be one reply frame, its CRC matching over all of them, so nothing
// stands before or after it. The set and dump exchanges take a reply by its end byte alone, so a
// late reply to an earlier exchange, junk in front of a reply or a spoiled CRC would otherwise be
// handed out as data.
#pragma once

#include <string>

#include "common/bytes.h"

namespace cynor::gcu {

// What a spoiled reply gives the command instead of its data.
inline constexpr int kSpoiledReply = 1006;

// "" when received is one reply frame: the CRC in front of its last byte is that of every byte
// before it. Otherwise why it is not: stray bytes before a frame, bytes after one (a second
// reply), or a CRC that does not match.
std::string spoiledReplyCause(ConstBytes received);

// The results that stand for a terminal's failing status 1 to 4 in a reply it sent.
bool isTerminalStatusResult(int result);

// The results after which an exchange took a reply and judged it by its status (0, or a
// failing status 1 to 4): those a command checks the reply behind.
bool isJudgedReply(int result);

}  // namespace cynor::gcu
