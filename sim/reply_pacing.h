// How late and in how many pieces a terminal answers: its own pacing, which a host's reply
// pacing is tested against. The honest reply of a terminal with a pacing starts `delay` (plus
// up to `jitter`, drawn anew for each reply) after its request arrived and comes in `pieces`
// pieces `gap` apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "stream_script.h"
#include "util/parsed.h"

namespace cynor::sim {

struct ReplyPacing {
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds jitter{0};
    std::size_t pieces = 1;
    std::chrono::milliseconds gap{0};

    bool operator==(const ReplyPacing&) const = default;
};

// The longest delay, jitter and gap the text forms take, and the most pieces.
inline constexpr long long kMostPacingMs = 600000;
inline constexpr long long kMostPacingPieces = 65536;

// The script timed by the pacing; an empty script stays empty.
StreamScript paced(StreamScript script, const ReplyPacing& pacing, std::mt19937& random);

// The text forms of cynor-sim's options: "MS[:JITTER]" (--reply-delay) and "K[:GAP]"
// (--reply-pieces); each fills its half of the pacing.
util::Parsed<ReplyPacing> parseReplyDelay(std::string_view text, ReplyPacing pacing);
util::Parsed<ReplyPacing> parseReplyPieces(std::string_view text, ReplyPacing pacing);

}  // namespace cynor::sim
