#include "reference_frame_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "frame/crc.h"
#include "frame/frame_layout.h"

namespace cynor::fuzz {

using namespace sim;
namespace {

using namespace frame;  // the frame layout's offsets, bytes and sizes

// How one frame may be laid out: where its body (command byte or dump payload) starts and how
// long the whole frame is.
struct Shape {
    std::size_t bodyOffset = 0;
    std::size_t length = 0;
};

// The family a frame type belongs to. Polling frames are the endpoint's, unless the address's
// high byte is set: a unit above 255 is GCU-addressed.
std::optional<Family> ownerOf(std::span<const std::uint8_t> head, Family pollingFamily) {
    const std::uint8_t type = head[kFrameTypeOffset];
    if (type == kNodePolling) return head[kAddressHighOffset] == 0 ? pollingFamily : Family::Gcu;
    static constexpr std::array<std::pair<std::uint8_t, Family>, 5> kOwners{{
        {kNodeRead, Family::Node},
        {kNodeWrite, Family::Node},
        {kNodeRestart, Family::Node},
        {kGcuSet, Family::Gcu},
        {kGcuDump, Family::Gcu},
    }};
    for (const auto& [owned, family] : kOwners) {
        if (owned == type) return family;
    }
    return std::nullopt;
}

bool zeroBytesInPlace(std::span<const std::uint8_t> head, Family family) {
    const std::size_t first = family == Family::Node ? kNodeZeroOffset : kGcuZeroOffset;
    const std::size_t count = family == Family::Node ? kNodeZeroCount : kGcuZeroCount;
    const auto zeros = head.subspan(first, count);
    return std::count(zeros.begin(), zeros.end(), std::uint8_t{0}) ==
           static_cast<std::ptrdiff_t>(count);
}

bool checks(std::uint8_t check, std::uint8_t value) {
    return static_cast<std::uint8_t>(check ^ value) == 0xFF;
}

// A node frame's length byte holds n + 1 in its low 8 bits: the frame is length + 12 bytes, or
// 256 more. A frame has at least the command byte.
std::vector<Shape> nodeShapes(std::span<const std::uint8_t> head) {
    std::vector<Shape> shapes;
    if (!checks(head[kLengthCheckOffset], head[kLengthOffset])) return shapes;
    for (const std::size_t extra : {std::size_t{0}, kLengthByteWrap}) {
        const std::size_t length = head[kLengthOffset] + kShortRequestOverhead + extra;
        if (length > kNodePayloadOffset + kFrameTrailerSize - 1) {
            shapes.push_back({kShortBodyOffset, length});
        }
    }
    return shapes;
}

// A GCU frame is short (an 8-bit length) unless byte 8 is the long form's mark; an empty dump
// payload also gives a short frame whose length byte is 0. A long frame's 16-bit length counts
// at least the command byte where there is one.
std::vector<Shape> gcuShapes(std::span<const std::uint8_t> head) {
    std::vector<Shape> shapes;
    const std::uint8_t check = head[kLengthCheckOffset];
    const std::uint8_t length = head[kLengthOffset];
    const bool dump = head[kFrameTypeOffset] == kGcuDump;
    if (length != kLongFormMark || dump) {
        if (checks(check, length))
            shapes.push_back({kShortBodyOffset, length + kShortRequestOverhead});
        if (length != kLongFormMark) return shapes;
    }
    if (head.size() <= kLongLengthHighOffset) return shapes;
    const std::uint8_t low = head[kLongLengthLowOffset];
    const std::uint8_t high = head[kLongLengthHighOffset];
    const std::size_t longLength = std::size_t{high} * 256 + low;
    if (checks(check, static_cast<std::uint8_t>(low ^ high)) && (dump || longLength > 0)) {
        shapes.push_back({kLongBodyOffset, longLength + kLongRequestOverhead});
    }
    return shapes;
}

Request requestOf(std::span<const std::uint8_t> frame, Family family, const Shape& shape) {
    Request request;
    request.family = family;
    request.sequence = frame[kSequenceOffset];
    request.frameType = frame[kFrameTypeOffset];
    request.address = frame[kAddressOffset];
    if (family == Family::Gcu)
        request.address |= static_cast<std::uint16_t>(frame[kAddressHighOffset] << 8);
    std::size_t body = shape.bodyOffset;
    const bool commandByte = family == Family::Node || request.frameType != kGcuDump;
    if (commandByte) request.command = frame[body++];
    request.payload.assign(frame.begin() + static_cast<std::ptrdiff_t>(body),
                           frame.end() - static_cast<std::ptrdiff_t>(kFrameTrailerSize));
    request.raw.assign(frame.begin(), frame.end());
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
    Attempt incomplete;
    incomplete.outcome = Outcome::Incomplete;
    if (bytes.size() < kFrameHeaderSize) return incomplete;
    const auto family = ownerOf(bytes, pollingFamily_);
    if (!family || !zeroBytesInPlace(bytes, *family)) return {};
    if (bytes.size() <= kLengthOffset) return incomplete;
    const std::vector<Shape> shapes =
        *family == Family::Node ? nodeShapes(bytes) : gcuShapes(bytes);
    const bool longMark = *family == Family::Gcu && bytes[kLengthOffset] == kLongFormMark;
    if (longMark && bytes.size() <= kLongLengthHighOffset) return incomplete;
    for (const Shape& shape : shapes) {
        if (bytes.size() < shape.length) return incomplete;
        const auto frame = bytes.first(shape.length);
        if (frame.back() != kFrameEndByte || !frame::frameCrcMatches(frame)) continue;
        Attempt found;
        found.outcome = Outcome::Frame;
        found.request = requestOf(frame, *family, shape);
        return found;
    }
    return {};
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
