#include "reference_frame_reader.h"

#include <algorithm>

#include "frame/crc.h"
#include "frame/frame_layout.h"

namespace cynor::fuzz {

using namespace sim;
namespace {

using namespace frame;  // the frame layout's offsets, bytes and sizes

// The shortest node-addressed frame: a command byte and no payload.
constexpr std::size_t kNodeMinimumFrame = kNodePayloadOffset + kFrameTrailerSize;

enum class Layout { Node, GcuShort, GcuLong };

struct Candidate {
    std::size_t length;
    Layout layout;
};

// A polling frame whose byte 3 is not 0 names a unit address above 255: node-addressed frames
// carry 0 there, so it is GCU-addressed whatever the endpoint's polling family.
std::optional<Family> familyOfType(std::uint8_t type, std::uint8_t addressHigh,
                                   Family pollingFamily) {
    switch (type) {
        case kNodeRead:
        case kNodeWrite:
        case kNodeRestart:
            return Family::Node;
        case kGcuSet:
        case kGcuDump:
            return Family::Gcu;
        case kNodePolling:
            return addressHigh != 0 ? Family::Gcu : pollingFamily;
        default:
            return std::nullopt;
    }
}

bool allZero(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
    return std::all_of(bytes.begin() + offset, bytes.begin() + offset + count,
                       [](std::uint8_t b) { return b == 0; });
}

std::uint8_t complement(std::uint8_t value) { return static_cast<std::uint8_t>(~value); }

// The lengths a frame starting with these header bytes may have, shortest first; empty when
// the header cannot start a valid frame. Needs the long header when byte 8 marks the long form.
std::vector<Candidate> candidateLengths(std::span<const std::uint8_t> head, Family family) {
    std::vector<Candidate> candidates;
    const std::uint8_t check = head[kLengthCheckOffset];
    const std::uint8_t length = head[kLengthOffset];
    const std::uint8_t type = head[kFrameTypeOffset];
    if (family == Family::Node) {
        if (check != complement(length)) return candidates;
        // The length byte keeps only the low 8 bits of n + 1.
        for (std::size_t wrap = 0; wrap <= kLengthByteWrap; wrap += kLengthByteWrap) {
            const std::size_t frameLength = length + kShortRequestOverhead + wrap;
            if (frameLength >= kNodeMinimumFrame) candidates.push_back({frameLength, Layout::Node});
        }
        return candidates;
    }
    const bool hasCommand = type != kGcuDump;
    if (length != kLongFormMark) {
        if (check == complement(length)) {
            candidates.push_back({length + kShortRequestOverhead, Layout::GcuShort});
        }
        return candidates;
    }
    // An empty dump payload gives a short form whose length byte is 0, like the long mark.
    if (!hasCommand && check == complement(0)) {
        candidates.push_back({kShortRequestOverhead, Layout::GcuShort});
    }
    if (head.size() >= kLongBodyOffset) {
        const std::uint8_t low = head[kLongLengthLowOffset];
        const std::uint8_t high = head[kLongLengthHighOffset];
        const std::size_t longLength = low | (static_cast<std::size_t>(high) << 8);
        const bool consistent = check == complement(low ^ high);
        if (consistent && (!hasCommand || longLength >= 1)) {
            candidates.push_back({longLength + kLongRequestOverhead, Layout::GcuLong});
        }
    }
    return candidates;
}

Request requestFrom(std::span<const std::uint8_t> frame, Family family, Layout layout) {
    Request request;
    request.family = family;
    request.sequence = frame[kSequenceOffset];
    request.frameType = frame[kFrameTypeOffset];
    request.raw.assign(frame.begin(), frame.end());
    std::size_t body = kNodePayloadOffset;
    if (layout == Layout::Node) {
        request.address = frame[kAddressOffset];
        request.command = frame[kNodeCommandOffset];
    } else {
        request.address =
            static_cast<std::uint16_t>(frame[kAddressOffset] | (frame[kAddressHighOffset] << 8));
        body = layout == Layout::GcuShort ? kShortBodyOffset : kLongBodyOffset;
        if (request.frameType != kGcuDump) request.command = frame[body++];
    }
    request.payload.assign(frame.begin() + body, frame.end() - kFrameTrailerSize);
    return request;
}

}  // namespace

void ReferenceFrameReader::append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Request> ReferenceFrameReader::next() {
    for (;;) {
        const auto start = std::find(buffer_.begin(), buffer_.end(), kFrameStartByte);
        discard(static_cast<std::size_t>(start - buffer_.begin()));
        if (buffer_.empty()) return std::nullopt;
        Attempt attempt = parseAt(0);
        if (attempt.outcome == Outcome::Frame) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + attempt.request.raw.size());
            return std::move(attempt.request);
        }
        if (attempt.outcome == Outcome::Invalid) {
            discard(1);
            continue;
        }
        // Incomplete: wait for more bytes, unless a whole valid frame already follows, which
        // shows that the bytes in front of it were not the start of a frame.
        const auto later = findCompleteFrameAfter(1);
        if (!later) return std::nullopt;
        discard(*later);
    }
}

ReferenceFrameReader::Attempt ReferenceFrameReader::parseAt(std::size_t offset) const {
    const std::span<const std::uint8_t> bytes = std::span(buffer_).subspan(offset);
    Attempt attempt;
    if (bytes.size() < kFrameHeaderSize) {
        attempt.outcome = Outcome::Incomplete;
        return attempt;
    }
    const auto family =
        familyOfType(bytes[kFrameTypeOffset], bytes[kAddressHighOffset], pollingFamily_);
    if (!family) return attempt;
    const bool zeroed = *family == Family::Node ? allZero(bytes, kNodeZeroOffset, kNodeZeroCount)
                                                : allZero(bytes, kGcuZeroOffset, kGcuZeroCount);
    if (!zeroed) return attempt;
    if (bytes.size() < kShortBodyOffset) {
        attempt.outcome = Outcome::Incomplete;
        return attempt;
    }
    const bool needsLongHeader = *family == Family::Gcu && bytes[kLengthOffset] == kLongFormMark;
    const auto candidates = candidateLengths(bytes, *family);
    if (needsLongHeader && bytes.size() < kLongBodyOffset) {
        attempt.outcome = Outcome::Incomplete;
        return attempt;
    }
    for (const Candidate& candidate : candidates) {
        if (bytes.size() < candidate.length) {
            attempt.outcome = Outcome::Incomplete;
            return attempt;
        }
        const auto frame = bytes.first(candidate.length);
        if (frame.back() == kFrameEndByte && frame::frameCrcMatches(frame)) {
            attempt.outcome = Outcome::Frame;
            attempt.request = requestFrom(frame, *family, candidate.layout);
            return attempt;
        }
    }
    return attempt;
}

std::optional<std::size_t> ReferenceFrameReader::findCompleteFrameAfter(std::size_t offset) const {
    for (std::size_t i = offset; i < buffer_.size(); ++i) {
        if (buffer_[i] == kFrameStartByte && parseAt(i).outcome == Outcome::Frame) return i;
    }
    return std::nullopt;
}

void ReferenceFrameReader::discard(std::size_t count) {
    count = std::min(count, buffer_.size());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    discarded_ += count;
}

}  // namespace cynor::fuzz
