// Judging the bytes of a reply-paced exchange as they arrive.
#include "frame/whole_reply.h"

namespace cynor::frame {

bool WholeReplyWatch::isWholeReply(std::span<const std::uint8_t> received) {
    if (impossible_ || received.size() < nextLook_) {
        return false;
    }
    const ReplyFrameScan scan = scanReplyFrameAtStart(received, family_);
    switch (scan.state) {
        case ReplyFrameState::Incomplete:
            nextLook_ = scan.frameLength;
            return false;
        case ReplyFrameState::Whole:
            impossible_ = !scan.isExactlyOneFrame();
            return !impossible_;
        case ReplyFrameState::Invalid:
            break;
    }
    impossible_ = true;
    return false;
}

}  // namespace cynor::frame
