// Cuts request frames of both families out of a byte stream. Bytes that never form a valid
// frame are dropped and counted; an incomplete frame waits for more bytes. The work is linear
// in the bytes received: a start byte is parsed again only once the bytes it waits for have
// arrived, so a stream sent one byte at a time costs no more than one sent at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "frames.h"

namespace cynor::sim {

class FrameReader {
public:
    // Polling frames (type 0x10) look alike in both families; pollingFamily decides, except
    // for those addressed to a GCU unit above 255, which only the GCU family can carry.
    explicit FrameReader(Family pollingFamily = Family::Node) : pollingFamily_(pollingFamily) {}

    void append(std::span<const std::uint8_t> bytes);

    // The next complete valid frame, if the bytes buffered so far hold one.
    std::optional<Request> next();

    // Bytes dropped so far because they did not belong to a valid frame.
    std::size_t discardedBytes() const { return discarded_; }
    // Bytes buffered that have not yet formed a frame (an incomplete frame, or garbage
    // that may still turn out to start one).
    std::size_t pendingBytes() const { return buffer_.size() - head_; }

private:
    enum class Outcome { Frame, Incomplete, Invalid };
    enum class Layout { Node, GcuShort, GcuLong };
    // What the bytes from one offset on are: a complete frame of `length` bytes, the start of
    // a frame that needs `length` bytes before it can be told apart, or no frame at all. The
    // outcome changes only when the bytes reach `length`: a frame or an invalid start stays so.
    struct Parse {
        Outcome outcome = Outcome::Invalid;
        std::size_t length = 0;
        Family family = Family::Node;
        Layout layout = Layout::Node;
    };
    struct Candidate {
        std::size_t length = 0;
        Layout layout = Layout::Node;
    };
    // A header allows at most two frame lengths.
    using Candidates = std::array<Candidate, 2>;

    // Offsets count bytes from the start of the stream, so that they survive compaction.
    std::size_t streamEnd() const { return base_ + buffer_.size(); }
    std::size_t headOffset() const { return base_ + head_; }
    std::span<const std::uint8_t> from(std::size_t offset) const;

    // The lengths a frame starting with these header bytes may have, shortest first; none when
    // the header cannot start a valid frame. Needs the long header when byte 8 marks the long
    // form.
    static std::size_t candidateLengths(std::span<const std::uint8_t> head, Family family,
                                        Candidates& candidates);
    static Request requestFrom(std::span<const std::uint8_t> frame, Family family, Layout layout);
    Parse parse(std::span<const std::uint8_t> bytes) const;
    // Moves the head to the next start byte that may begin a frame; false when none is left.
    bool moveHeadToNextStart();
    // Takes the complete frame at the head.
    Request takeFrame(const Parse& parse);
    // Parses the start bytes that arrived after the head since the last call, and again every
    // watched start whose bytes have now reached the length it waited for.
    void watchLaterStarts();
    void watch(std::size_t offset);
    void forgetWatchedBefore(std::size_t offset);
    // Drops the bytes in front of offset (counted as discarded).
    void dropTo(std::size_t offset);
    void compact();

    Family pollingFamily_;
    std::vector<std::uint8_t> buffer_;
    std::size_t base_ = 0;  // stream offset of buffer_[0]
    std::size_t head_ = 0;  // index of the first byte neither taken nor dropped
    // The head holds a start byte already parsed as incomplete; it needs bytes up to this
    // stream offset before its outcome can change.
    bool headWaiting_ = false;
    std::size_t headNeeds_ = 0;
    // Every start byte after the head and before scanned_ that may still begin a frame is
    // watched: its offset maps to the stream offset its bytes must reach (0 for a start that
    // already holds a complete frame).
    std::size_t scanned_ = 0;
    std::map<std::size_t, std::size_t> watched_;
    std::set<std::pair<std::size_t, std::size_t>> due_;  // (bytes needed up to, offset)
    std::set<std::size_t> complete_;
    std::size_t discarded_ = 0;
};

}  // namespace cynor::sim
