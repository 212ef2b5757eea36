// The reply watch of both engines under reply pacing: the bytes received are the whole reply
// once they are exactly one reply frame of the exchange's family, CRC matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/reply_watch.h"
#include "frame/reply_frame.h"

namespace cynor::frame {

class WholeReplyWatch final : public channel::ReplyWatch {
public:
    explicit WholeReplyWatch(ReplyFamily family) : family_(family) {}

    // Judges the bytes again only once they reach the length the frame still needs; once they
    // cannot become exactly one frame (a wrong start, bytes behind the frame, a wrong CRC in a
    // frame whole by its length) it answers no without looking.
    bool isWholeReply(std::span<const std::uint8_t> received) override;

private:
    ReplyFamily family_;
    std::size_t nextLook_ = 0;
    bool impossible_ = false;
};

}  // namespace cynor::frame
