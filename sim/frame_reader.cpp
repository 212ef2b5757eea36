/*
 * Cuts a byte stream into Requests and finds the next frame again after noise. append adds bytes,
 * and next hands out one frame per call, or nothing until more bytes arrive. Positions are stream
 * offsets, with base_ the offset of the first byte in buffer_, so they stay valid when compact
 * removes consumed bytes. While the start byte at the head waits for the rest of its frame, later
 * start bytes are kept in watched_, indexed by due_ and complete_, so that a whole frame further
 * on can displace a false head.
 */
#include "frame_reader.h"

#include <algorithm>
#include <array>

#include "frame/crc.h"

namespace cynor::sim {
namespace {

constexpr std::uint8_t kStartByte = 0x19;
constexpr std::uint8_t kEndByte = 0x03;

// Bytes shared by both families.
constexpr std::size_t kSequenceOffset = 1;
constexpr std::size_t kAddressLowOffset = 2;
constexpr std::size_t kAddressHighOffset = 3;
constexpr std::size_t kTypeOffset = 6;
constexpr std::size_t kCheckOffset = 7;
constexpr std::size_t kLengthOffset = 8;
constexpr std::size_t kTypeKnownSize = kTypeOffset + 1;
constexpr std::size_t kShortHeaderSize = kLengthOffset + 1;
// CRC low, CRC high, end byte.
constexpr std::size_t kTrailerSize = 3;

// Node-addressed: 19, seq, node, 00 00 00, type, ~len, len = n + 1, command, payload, trailer.
constexpr std::size_t kNodeZeroFirst = 3;
constexpr std::size_t kNodeZeroLast = 5;
constexpr std::size_t kNodeCommandOffset = 9;
constexpr std::size_t kNodePayloadOffset = 10;
constexpr std::size_t kNodeFrameOverhead = 12;  // frame length = len + 12 (+ 256 when wrapped)
// A frame with a command and no payload: length byte 1 plus the overhead of 12.
constexpr std::size_t kNodeMinimumFrame = 13;
constexpr std::size_t kLengthByteWrap = 256;

// GCU-addressed: 19, seq, id lo, id hi, 00, 00, type, then the short or the long form.
constexpr std::size_t kGcuZeroFirst = 4;
constexpr std::size_t kGcuZeroLast = 5;
// Short form: ~len, len, [command], payload, trailer; frame length = len + 12.
constexpr std::size_t kGcuShortBodyOffset = 9;
constexpr std::size_t kGcuShortOverhead = 12;
// Long form: check, 00, len lo, len hi, [command], payload, trailer; frame length = len + 14.
constexpr std::size_t kGcuLongLengthLowOffset = 9;
constexpr std::size_t kGcuLongLengthHighOffset = 10;
constexpr std::size_t kGcuLongBodyOffset = 11;
constexpr std::size_t kGcuLongHeaderSize = kGcuLongBodyOffset;
constexpr std::size_t kGcuLongOverhead = 14;
constexpr std::uint8_t kLongFormMark = 0x00;

// Bytes in front of the head are given back to the allocator once they are this many and more
// than the bytes kept.
constexpr std::size_t kCompactFrom = 64 * 1024;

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

// Both ends are inclusive, and the caller must already hold the byte at last.
bool allZero(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last) {
    return std::all_of(bytes.begin() + first, bytes.begin() + last + 1,
                       [](std::uint8_t b) { return b == 0; });
}

std::uint8_t complement(std::uint8_t value) { return static_cast<std::uint8_t>(~value); }

}  // namespace

// Lists the frame lengths the header allows, shortest first, and returns how many; at most two are
// written. A count of 0 means the check byte contradicts the length. head must reach the length
// byte.
std::size_t FrameReader::candidateLengths(std::span<const std::uint8_t> head, Family family,
                                          Candidates& candidates) {
    std::size_t count = 0;
    const std::uint8_t check = head[kCheckOffset];
    const std::uint8_t length = head[kLengthOffset];
    const std::uint8_t type = head[kTypeOffset];
    if (family == Family::Node) {
        if (check != complement(length)) return 0;
        // The length byte keeps only the low 8 bits of n + 1.
        for (std::size_t wrap = 0; wrap <= kLengthByteWrap; wrap += kLengthByteWrap) {
            // Length byte 5 gives 17 and 273. Length byte 0 gives 12, too short to hold a command,
            // so only 268 is kept.
            const std::size_t frameLength = length + kNodeFrameOverhead + wrap;
            if (frameLength >= kNodeMinimumFrame) candidates[count++] = {frameLength, Layout::Node};
        }
        return count;
    }
    const bool hasCommand = type != kGcuDump;
    if (length != kLongFormMark) {
        if (check == complement(length)) {
            candidates[count++] = {length + kGcuShortOverhead, Layout::GcuShort};
        }
        return count;
    }
    // An empty dump payload gives a short form whose length byte is 0, like the long mark.
    if (!hasCommand && check == complement(0)) {
        // Both forms can fit such a header, so the long one may still be added below; parse lets
        // the CRC decide between them.
        candidates[count++] = {kGcuShortOverhead, Layout::GcuShort};
    }
    if (head.size() >= kGcuLongHeaderSize) {
        const std::uint8_t low = head[kGcuLongLengthLowOffset];
        const std::uint8_t high = head[kGcuLongLengthHighOffset];
        const std::size_t longLength = low | (static_cast<std::size_t>(high) << 8);
        // Low 0x2C and high 0x01 make a length of 300 and a frame of 314 bytes; their XOR is 0x2D,
        // so the check byte must be 0xD2.
        const bool consistent = check == complement(low ^ high);
        if (consistent && (!hasCommand || longLength >= 1)) {
            candidates[count++] = {longLength + kGcuLongOverhead, Layout::GcuLong};
        }
    }
    return count;
}

// Expects a frame that parse has accepted, since no offset is checked here. The bytes are copied,
// so the Request outlives later changes to buffer_.
Request FrameReader::requestFrom(std::span<const std::uint8_t> frame, Family family,
                                 Layout layout) {
    Request request;
    request.family = family;
    request.sequence = frame[kSequenceOffset];
    request.frameType = frame[kTypeOffset];
    request.raw.assign(frame.begin(), frame.end());
    std::size_t body = kNodePayloadOffset;
    if (layout == Layout::Node) {
        request.address = frame[kAddressLowOffset];
        request.command = frame[kNodeCommandOffset];
    } else {
        request.address =
            static_cast<std::uint16_t>(frame[kAddressLowOffset] | (frame[kAddressHighOffset] << 8));
        body = layout == Layout::GcuShort ? kGcuShortBodyOffset : kGcuLongBodyOffset;
        // The command byte is stepped over so that the payload starts behind it. A dump frame has
        // none, and its payload starts at the body itself.
        if (request.frameType != kGcuDump) request.command = frame[body++];
    }
    request.payload.assign(frame.begin() + body, frame.end() - kTrailerSize);
    return request;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Each pass either returns or moves the head forward, so the loop ends. A head found incomplete is
// not parsed again until the stream reaches headNeeds_, which spares repeated work when bytes
// trickle in.
std::optional<Request> FrameReader::next() {
    for (;;) {
        if (!headWaiting_ && !moveHeadToNextStart()) return std::nullopt;
        if (!headWaiting_ || streamEnd() >= headNeeds_) {
            const Parse head = parse(from(headOffset()));
            if (head.outcome == Outcome::Frame) return takeFrame(head);
            if (head.outcome == Outcome::Invalid) {
                headWaiting_ = false;
                // Only the start byte is given up, because a real frame may begin among the bytes
                // right behind it.
                dropTo(headOffset() + 1);
                continue;
            }
            headWaiting_ = true;
            headNeeds_ = headOffset() + head.length;
        }
        // Incomplete: wait for more bytes, unless a whole valid frame already follows, which
        // shows that the bytes in front of it were not the start of a frame.
        watchLaterStarts();
        if (complete_.empty()) return std::nullopt;
        headWaiting_ = false;
        // The earliest complete frame becomes the head; the next pass parses it again and takes it
        // out.
        dropTo(*complete_.begin());
    }
}

std::span<const std::uint8_t> FrameReader::from(std::size_t offset) const {
    return std::span(buffer_).subspan(offset - base_);
}

// Asks for more bytes only as far as the next decision needs them, so a false start is turned down
// as early as possible. The start byte itself is not checked: callers pass bytes that begin with
// one.
FrameReader::Parse FrameReader::parse(std::span<const std::uint8_t> bytes) const {
    Parse result;
    const auto incomplete = [&](std::size_t needed) {
        result.outcome = Outcome::Incomplete;
        result.length = needed;
        return result;
    };
    if (bytes.size() < kTypeKnownSize) return incomplete(kTypeKnownSize);
    const auto family = familyOfType(bytes[kTypeOffset], bytes[kAddressHighOffset], pollingFamily_);
    if (!family) return result;
    const bool zeroed = *family == Family::Node ? allZero(bytes, kNodeZeroFirst, kNodeZeroLast)
                                                : allZero(bytes, kGcuZeroFirst, kGcuZeroLast);
    if (!zeroed) return result;
    if (bytes.size() < kShortHeaderSize) return incomplete(kShortHeaderSize);
    const bool needsLongHeader = *family == Family::Gcu && bytes[kLengthOffset] == kLongFormMark;
    Candidates candidates{};
    const std::size_t count = candidateLengths(bytes, *family, candidates);
    // Waiting for 11 bytes holds nothing up, since even the empty dump in short form has 12.
    if (needsLongHeader && bytes.size() < kGcuLongHeaderSize) return incomplete(kGcuLongHeaderSize);
    for (std::size_t i = 0; i < count; ++i) {
        const Candidate& candidate = candidates[i];
        // Candidates come in rising length, so a longer one is waited for only after the shorter
        // one has failed its end byte or CRC.
        if (bytes.size() < candidate.length) return incomplete(candidate.length);
        const auto frame = bytes.first(candidate.length);
        if (frame.back() == kEndByte && frame::frameCrcMatches(frame)) {
            result.outcome = Outcome::Frame;
            result.length = candidate.length;
            result.family = *family;
            result.layout = candidate.layout;
            return result;
        }
    }
    return result;
}

// Drops everything in front of the next possible start. With none left the whole buffer is dropped
// and the result is false.
bool FrameReader::moveHeadToNextStart() {
    const std::size_t head = headOffset();
    std::size_t start = streamEnd();
    // Start bytes before scanned_ that are not watched are known not to begin a frame.
    const auto watchedStart = watched_.lower_bound(head);
    // Bytes before scanned_ have been searched already, so the first watched start can be used
    // without reading them again.
    if (head < scanned_ && watchedStart != watched_.end()) {
        start = watchedStart->first;
    } else {
        const std::size_t searchFrom = std::max(head, scanned_);
        const auto found =
            std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(searchFrom - base_),
                      buffer_.end(), kStartByte);
        start = base_ + static_cast<std::size_t>(found - buffer_.begin());
    }
    dropTo(start);
    if (start == streamEnd()) return false;
    // The new head is parsed as the head, no longer watched as a later start.
    forgetWatchedBefore(start + 1);
    scanned_ = std::max(scanned_, start + 1);
    return true;
}

Request FrameReader::takeFrame(const Parse& parse) {
    const auto frame = from(headOffset()).first(parse.length);
    Request request = requestFrom(frame, parse.family, parse.layout);
    // Moves the head directly instead of through dropTo, so that the bytes of a good frame are not
    // counted in discarded_.
    head_ += parse.length;
    headWaiting_ = false;
    // Start byte values inside the frame's own data may have been watched; left in place, they
    // could later be taken for frames.
    forgetWatchedBefore(headOffset());
    compact();
    return request;
}

// Searches only bytes not scanned before, then parses again the watched starts whose awaited bytes
// have arrived.
void FrameReader::watchLaterStarts() {
    const std::size_t end = streamEnd();
    std::size_t offset = std::max(scanned_, headOffset() + 1);
    while (offset < end) {
        const auto found = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(offset - base_),
                                     buffer_.end(), kStartByte);
        offset = base_ + static_cast<std::size_t>(found - buffer_.begin());
        if (offset == end) break;
        watch(offset);
        ++offset;
    }
    scanned_ = std::max(scanned_, end);
    // This ends because parse reports a start as incomplete only with a length beyond the bytes
    // present, so an entry put back is due after end.
    while (!due_.empty() && due_.begin()->first <= end) {
        const std::size_t offset = due_.begin()->second;
        due_.erase(due_.begin());
        watched_.erase(offset);
        watch(offset);
    }
}

// A start at offset 40 that needs 17 bytes is stored as 57 in watched_ and as {57, 40} in due_. A
// complete one is stored as 0, which no real need can equal. An invalid one leaves no entry, which
// marks it as ruled out.
void FrameReader::watch(std::size_t offset) {
    const Parse found = parse(from(offset));
    if (found.outcome == Outcome::Frame) {
        watched_[offset] = 0;
        complete_.insert(offset);
    } else if (found.outcome == Outcome::Incomplete) {
        watched_[offset] = offset + found.length;
        due_.emplace(offset + found.length, offset);
    }
}

// Each watched start has one partner entry, in complete_ or in due_, and both must go together, or
// next could drop to an offset that is already behind the head.
void FrameReader::forgetWatchedBefore(std::size_t offset) {
    while (!watched_.empty() && watched_.begin()->first < offset) {
        const auto [start, needs] = *watched_.begin();
        if (needs == 0) {
            complete_.erase(start);
        } else {
            due_.erase({needs, start});
        }
        watched_.erase(watched_.begin());
    }
}

// offset must not lie before the head, as the unsigned difference would wrap, nor beyond the end
// of the stream.
void FrameReader::dropTo(std::size_t offset) {
    const std::size_t count = offset - headOffset();
    head_ += count;
    discarded_ += count;
    forgetWatchedBefore(offset);
    compact();
}

// base_ grows by what head_ loses, so stream offsets keep their meaning. Moving the rest down
// waits until fewer bytes are kept than removed: with 70000 consumed of 100000, 30000 are moved.
// Spans into buffer_ must not be used after this.
void FrameReader::compact() {
    if (head_ == buffer_.size()) {
        base_ += head_;
        head_ = 0;
        buffer_.clear();
    } else if (head_ >= kCompactFrom && head_ > buffer_.size() - head_) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
        base_ += head_;
        head_ = 0;
    }
}

}  // namespace cynor::sim
