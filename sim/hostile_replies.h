// The crafted replies of the hostile terminal: what it sends for one request, given the
// honest reply, and the endless streams it sends whatever is asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "frames.h"
#include "hostile_terminal.h"
#include "stream_script.h"

namespace cynor::sim {

// The answers a request has: the honest reply, its script as the terminal times it, and the
// honest reply to the request before it (or to an invented earlier one), which a stale reply
// sends instead.
struct HonestAnswers {
    Reply reply;
    StreamScript script;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> earlierBytes;
};

// What a stream counts and draws from between requests.
struct StreamDraw {
    std::size_t requests = 0;  // requests answered before this one
    std::uint32_t seed = 0;
    std::mt19937 random;
};

// The script for one request under the behaviour. Behaviours that answer with an endless
// stream plan nothing.
StreamScript planReply(Hostility hostility, const Request& request, const HonestAnswers& honest,
                       StreamDraw& draw, const HostileOptions& options);

// The reply that ends a dump: status 3, no data.
std::vector<std::uint8_t> dumpEndingReply(const Request& request);

// Behaviours that answer with an endless stream from the start of the stream, and the next
// piece of that stream.
bool isEndlessStream(Hostility hostility);
std::vector<std::uint8_t> endlessPiece(Hostility hostility, std::mt19937& random);

// The byte a slow drip sends when it has no reply bytes left: never the end byte.
inline constexpr std::uint8_t kDripFiller = 0x5A;

}  // namespace cynor::sim
