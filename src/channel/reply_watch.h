// What tells a reply-paced exchange that its reply has arrived. The engines know what a reply
// frame is; the channel does not.
#pragma once

#include <cstdint>
#include <span>

namespace cynor::channel {

class ReplyWatch {
public:
    // Whether the bytes received so far in the exchange are exactly its whole reply. Asked
    // again each time more bytes arrive, with all of them.
    virtual bool isWholeReply(std::span<const std::uint8_t> received) = 0;

protected:
    ~ReplyWatch() = default;
};

}  // namespace cynor::channel
