// A frame reader that parses the whole pending buffer again on every call: slow, but plainly
// right. The frame-reader fuzz target checks the simulator's reader against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frames.h"  // the simulator's frame types and parsed requests

namespace cynor::fuzz {

using sim::Family;
using sim::Request;

class ReferenceFrameReader {
public:
    // Polling frames (type 0x10) look alike in both families; pollingFamily decides, except
    // for those addressed to a GCU unit above 255, which only the GCU family can carry.
    explicit ReferenceFrameReader(Family pollingFamily = Family::Node)
        : pollingFamily_(pollingFamily) {}

    void append(std::span<const std::uint8_t> bytes);

    // The next complete valid frame, if the bytes buffered so far hold one.
    std::optional<Request> next();

    // Bytes dropped so far because they did not belong to a valid frame.
    std::size_t discardedBytes() const { return discarded_; }
    // Bytes buffered that have not yet formed a frame (an incomplete frame, or garbage
    // that may still turn out to start one).
    std::size_t pendingBytes() const { return buffer_.size(); }

private:
    enum class Outcome { Frame, Incomplete, Invalid };
    struct Attempt {
        Outcome outcome = Outcome::Invalid;
        Request request;
    };

    Attempt parseAt(std::size_t offset) const;
    std::optional<std::size_t> findCompleteFrameAfter(std::size_t offset) const;
    void discard(std::size_t count);

    Family pollingFamily_;
    std::vector<std::uint8_t> buffer_;
    std::size_t discarded_ = 0;
};

}  // namespace cynor::fuzz
