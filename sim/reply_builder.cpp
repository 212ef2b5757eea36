#include "reply_builder.h"

#include "frame/crc.h"

namespace cynor::sim {
namespace {

using frame::kFrameEndByte;
using frame::kFrameStartByte;
using frame::kGcuLongFormFromSize;
using frame::kLongFormMark;
using frame::kShortReplyOverhead;
using frame::kStatusDetailed;

std::uint8_t lowByte(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t highByte(std::size_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }
std::uint8_t complement(std::uint8_t value) { return static_cast<std::uint8_t>(~value); }

// Bytes 0-6: start, sequence, address (one or two bytes), zero bytes, frame type.
void appendHeader(std::vector<std::uint8_t>& out, const Request& request) {
    out.push_back(kFrameStartByte);
    out.push_back(request.sequence);
    out.push_back(lowByte(request.address));
    out.push_back(takesGcuFrames(request.family) ? highByte(request.address) : 0x00);
    out.push_back(0x00);
    out.push_back(0x00);
    out.push_back(request.frameType);
}

void appendTrailer(std::vector<std::uint8_t>& out) {
    const std::uint16_t crc = frame::computeFrameCrc(out);
    out.push_back(lowByte(crc));
    out.push_back(highByte(crc));
    out.push_back(kFrameEndByte);
}

std::vector<std::uint8_t> gcuData(const Reply& reply) {
    if (reply.status == kStatusDetailed && reply.errorDetail) {
        return {lowByte(*reply.errorDetail), highByte(*reply.errorDetail)};
    }
    return reply.data;
}

}  // namespace

std::vector<std::uint8_t> buildReply(const Request& request, const Reply& reply) {
    const std::vector<std::uint8_t> data =
        takesGcuFrames(request.family) ? gcuData(reply) : reply.data;
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + kShortReplyOverhead + 2);
    appendHeader(out, request);
    out.push_back(reply.status);
    const bool longForm =
        takesGcuFrames(request.family) && data.size() + kShortReplyOverhead >= kGcuLongFormFromSize;
    if (longForm) {
        out.push_back(complement(lowByte(data.size()) ^ highByte(data.size())));
        out.push_back(kLongFormMark);
        out.push_back(lowByte(data.size()));
        out.push_back(highByte(data.size()));
    } else {
        out.push_back(complement(lowByte(data.size())));
        out.push_back(lowByte(data.size()));
    }
    out.insert(out.end(), data.begin(), data.end());
    appendTrailer(out);
    return out;
}

}  // namespace cynor::sim
