#include "gcu/reply_check.h"

#include <cstdio>

#include "cynor.h"
#include "frame/crc.h"
#include "frame/reply_frame.h"

namespace cynor::gcu {
namespace {

using frame::ReplyFamily;
using frame::ReplyFrameScan;
using frame::ReplyFrameState;

static_assert(kSpoiledReply == CYNOR_E_CRC_OR_STATUS2);

template <typename... Counts>
std::string text(const char* format, Counts... counts) {
    std::array<char, 128> out{};
    std::snprintf(out.data(), out.size(), format, static_cast<int>(counts)...);
    return out.data();
}

}  // namespace

std::string spoiledReplyCause(ConstBytes received) {
    // The frame is all that arrived: its CRC covers every byte before it. A count byte that
    // names more or fewer data than the frame carries does not spoil it (what is copied is cut
    // at the data that arrived).
    if (frame::frameCrcMatches(received)) {
        return {};
    }
    // The first whole frame with a matching CRC among the bytes, to tell what stands around it.
    const ReplyFrameScan found = frame::scanReplyFrame(received, ReplyFamily::Gcu);
    const bool foundFrame = found.state == ReplyFrameState::Whole && found.crcMatches;
    if (foundFrame && found.junkBefore > 0) {
        return text("%d stray bytes stand before the reply frame (%d bytes received)",
                    found.junkBefore, received.size());
    }
    if (foundFrame && found.bytesAfter > 0) {
        return text(
            "the %d bytes received hold more than one reply: a frame of %d bytes and %d "
            "bytes after it",
            received.size(), found.frameLength, found.bytesAfter);
    }
    return text("the reply's CRC does not match (%d bytes received)", received.size());
}

bool isTerminalStatusResult(int result) {
    switch (result) {
        case CYNOR_E_STATUS1_OR_BAD_NAME:
        case CYNOR_E_CRC_OR_STATUS2:
        case CYNOR_E_STATUS3:
        case CYNOR_E_STATUS4:
            return true;
        default:
            return false;
    }
}

bool isJudgedReply(int result) { return result == CYNOR_OK || isTerminalStatusResult(result); }

}  // namespace cynor::gcu
