#include "reply_pacing.h"

#include "util/number_text.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;

struct Pair {
    long long first = 0;
    long long second = 0;
};

// "A" or "A:B", each a number within its range; B is 0 when left out.
util::Parsed<Pair> parsePair(std::string_view text, long long mostFirst, long long leastFirst) {
    const std::size_t colon = text.find(':');
    const auto first = util::parseNumber(text.substr(0, colon), leastFirst, mostFirst);
    if (!first) return util::Parsed<Pair>::failure(first.error());
    if (colon == std::string_view::npos) return Pair{*first, 0};
    const auto second = util::parseNumber(text.substr(colon + 1), 0, kMostPacingMs);
    if (!second) return util::Parsed<Pair>::failure(second.error());
    return Pair{*first, *second};
}

}  // namespace

StreamScript paced(StreamScript script, const ReplyPacing& pacing, std::mt19937& random) {
    if (script.chunks.empty()) return script;
    milliseconds delay = pacing.delay;
    if (pacing.jitter.count() > 0) {
        std::uniform_int_distribution<long long> draw(0, pacing.jitter.count());
        delay += milliseconds{draw(random)};
    }
    script.splitInto(pacing.pieces, pacing.gap);
    script.delayBy(delay);
    return script;
}

util::Parsed<ReplyPacing> parseReplyDelay(std::string_view text, ReplyPacing pacing) {
    const auto pair = parsePair(text, kMostPacingMs, 0);
    if (!pair) return util::Parsed<ReplyPacing>::failure(pair.error());
    pacing.delay = milliseconds{pair->first};
    pacing.jitter = milliseconds{pair->second};
    return pacing;
}

util::Parsed<ReplyPacing> parseReplyPieces(std::string_view text, ReplyPacing pacing) {
    const auto pair = parsePair(text, kMostPacingPieces, 1);
    if (!pair) return util::Parsed<ReplyPacing>::failure(pair.error());
    pacing.pieces = static_cast<std::size_t>(pair->first);
    pacing.gap = milliseconds{pair->second};
    return pacing;
}

}  // namespace cynor::sim
