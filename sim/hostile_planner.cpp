#include "hostile_planner.h"

#include <utility>

namespace cynor::sim {
namespace {

// A dump payload that starts no dump: the invented earlier request of a dump frame.
constexpr std::uint8_t kNoDumpRequest = 0x7F;

}  // namespace

HostilePlanner::HostilePlanner(Hostility hostility, const HostileOptions& options,
                               std::uint32_t seed, HonestBytes honestBytes)
    : hostility_(hostility), options_(options), honestBytes_(std::move(honestBytes)) {
    draw_.seed = seed;
    draw_.random.seed(seed);
}

StreamScript HostilePlanner::plan(const Request& request, const Reply& reply, StreamScript honest) {
    HonestAnswers answers;
    answers.reply = reply;
    answers.bytes = honest.bytes();
    answers.script = std::move(honest);
    answers.earlierBytes = previous_ ? *previous_ : inventedEarlierReply(request);
    previous_ = answers.bytes;
    const bool dump = request.family == Family::Gcu && request.frameType == kGcuDump;
    if (dump && ++dumpFrames_ > kSpoiledDumpFrames)
        return StreamScript::of(dumpEndingReply(request));
    return planReply(hostility_, request, answers, draw_, options_);
}

bool HostilePlanner::endless() const { return isEndlessStream(hostility_); }

std::vector<std::uint8_t> HostilePlanner::nextEndlessPiece() {
    return endlessPiece(hostility_, draw_.random);
}

std::string_view HostilePlanner::name() const { return hostilityName(hostility_); }

// The honest reply to a request that came before this one: the sequence number before it and
// another command (or, for a dump frame, a payload that starts no dump).
std::vector<std::uint8_t> HostilePlanner::inventedEarlierReply(const Request& request) {
    Request earlier = request;
    earlier.sequence = static_cast<std::uint8_t>(request.sequence - 1);
    if (request.frameType == kGcuDump && request.family == Family::Gcu) {
        earlier.payload = {kNoDumpRequest};
    } else {
        earlier.command = static_cast<std::uint8_t>(request.command ^ 0x01);
    }
    return honestBytes_(earlier);
}

}  // namespace cynor::sim
