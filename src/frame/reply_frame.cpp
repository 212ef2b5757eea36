// The reply frame scanner: each start byte is a candidate frame, judged by the length its
// header names, its end byte and its CRC.
#include "frame/reply_frame.h"

#include <algorithm>
#include <optional>

#include "frame/crc.h"
#include "frame/frame_layout.h"
#include "frame/reply_status.h"

namespace cynor::frame {
namespace {

// The bytes up to byte 9 of a reply (frame_layout.h's kReplyCountOffset): the data's size
// (node: the data area's, low 8 bits), or the GCU long form's mark.
constexpr std::size_t kLengthByteNeeded = kReplyCountOffset + 1;
// The shortest reply, and the point where a GCU byte 9 of 0x00 is decided.
constexpr std::size_t kShortestFrame = kMinReplyLength;

struct Candidate {
    ReplyFrameState state = ReplyFrameState::Invalid;
    std::size_t length = 0;  // Whole: its length; Incomplete: the least it can be
    bool crcMatches = false;
};

Candidate incomplete(std::size_t leastLength) {
    return {.state = ReplyFrameState::Incomplete, .length = leastLength};
}

bool endsAt(std::span<const std::uint8_t> bytes, std::size_t length) {
    return bytes[length - 1] == kFrameEndByte;
}

bool wholeWithCrc(std::span<const std::uint8_t> bytes, std::size_t length) {
    return endsAt(bytes, length) && frameCrcMatches(bytes.first(length));
}

// A node frame's length byte keeps the low 8 bits: the frame is the first of the lengths
// named, named + 256, ... whose CRC matches and that ends in the end byte.
Candidate nodeCandidate(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kLengthByteNeeded) {
        return incomplete(kShortestFrame);
    }
    std::size_t length = bytes[kReplyCountOffset] + kShortReplyOverhead;
    for (; length <= bytes.size(); length += kLengthByteWrap) {
        if (wholeWithCrc(bytes, length)) {
            return {.state = ReplyFrameState::Whole, .length = length, .crcMatches = true};
        }
    }
    return incomplete(length);
}

// The GCU frame's length: the short form's, the long form's, or nothing yet.
std::optional<std::size_t> gcuLength(std::span<const std::uint8_t> bytes) {
    const std::uint8_t lengthByte = bytes[kReplyCountOffset];
    if (lengthByte != kLongFormMark) {
        return lengthByte + kShortReplyOverhead;
    }
    if (bytes.size() < kShortestFrame) {
        return std::nullopt;
    }
    if (wholeWithCrc(bytes, kShortestFrame)) {
        return kShortestFrame;  // a short reply without data
    }
    const std::size_t dataSize =
        bytes[kLongReplyLengthOffset] | (std::size_t{bytes[kLongReplyLengthOffset + 1]} << 8);
    return dataSize + kLongReplyOverhead;
}

Candidate gcuCandidate(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kLengthByteNeeded) {
        return incomplete(kShortestFrame);
    }
    const std::optional<std::size_t> length = gcuLength(bytes);
    if (!length) {
        return incomplete(kShortestFrame);
    }
    if (bytes.size() < *length) {
        return incomplete(*length);
    }
    if (!endsAt(bytes, *length)) {
        return {};
    }
    return {.state = ReplyFrameState::Whole,
            .length = *length,
            .crcMatches = frameCrcMatches(bytes.first(*length))};
}

Candidate candidateAt(std::span<const std::uint8_t> bytes, ReplyFamily family) {
    return family == ReplyFamily::Node ? nodeCandidate(bytes) : gcuCandidate(bytes);
}

ReplyFrameScan reported(std::span<const std::uint8_t> received, std::size_t start,
                        const Candidate& candidate) {
    ReplyFrameScan scan{.state = candidate.state,
                        .junkBefore = start,
                        .frameLength = candidate.length,
                        .crcMatches = candidate.crcMatches};
    if (candidate.state == ReplyFrameState::Whole) {
        scan.bytesAfter = received.size() - start - candidate.length;
    }
    return scan;
}

}  // namespace

ReplyFrameScan scanReplyFrameAtStart(std::span<const std::uint8_t> received, ReplyFamily family) {
    if (received.empty()) {
        return {.state = ReplyFrameState::Incomplete, .frameLength = kShortestFrame};
    }
    if (received.front() != kFrameStartByte) {
        return {.state = ReplyFrameState::Invalid};
    }
    return reported(received, 0, candidateAt(received, family));
}

ReplyFrameScan scanReplyFrame(std::span<const std::uint8_t> received, ReplyFamily family) {
    if (received.empty()) {
        return {.state = ReplyFrameState::Incomplete, .frameLength = kShortestFrame};
    }
    std::optional<ReplyFrameScan> firstPossible;
    for (std::size_t start = 0; start < received.size(); ++start) {
        if (received[start] != kFrameStartByte) {
            continue;
        }
        const Candidate candidate = candidateAt(received.subspan(start), family);
        if (candidate.state == ReplyFrameState::Whole && candidate.crcMatches) {
            return reported(received, start, candidate);
        }
        if (!firstPossible && candidate.state != ReplyFrameState::Invalid) {
            firstPossible = reported(received, start, candidate);
        }
    }
    if (firstPossible) {
        return *firstPossible;
    }
    return {.state = ReplyFrameState::Invalid, .junkBefore = received.size()};
}

}  // namespace cynor::frame
