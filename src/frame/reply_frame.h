// Finding one whole reply frame in the bytes received so far, for either frame family: whether
// it is still arriving, whole or impossible, where it stands, and whether its CRC matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cynor::frame {

enum class ReplyFamily : std::uint8_t { Node, Gcu };

enum class ReplyFrameState : std::uint8_t {
    Incomplete,  // a frame has begun and more bytes may complete it
    Whole,       // a frame stands complete in the bytes
    Invalid,     // no frame begins in the bytes, and more bytes cannot make one of them
};

struct ReplyFrameScan {
    ReplyFrameState state = ReplyFrameState::Incomplete;
    // The bytes in front of the frame's start byte (Whole, Incomplete).
    std::size_t junkBefore = 0;
    // Whole: the frame's length. Incomplete: the least length it can still have, counted from
    // its start byte, so at least one byte more than arrived after it.
    std::size_t frameLength = 0;
    // Whole: the bytes received after the frame's end byte.
    std::size_t bytesAfter = 0;
    // Whole: the CRC in front of the end byte is that of the bytes before it.
    bool crcMatches = false;

    // The bytes are exactly one frame, its CRC matching, with nothing before or after it.
    bool isExactlyOneFrame() const {
        return state == ReplyFrameState::Whole && crcMatches && junkBefore == 0 && bytesAfter == 0;
    }
};

// Looks for the reply frame in received. A frame begins with the start byte 0x19; byte 9 tells
// its length:
// - node-addressed: the data area's size (its low 8 bits only, for replies past 255 bytes), so
//   the frame is byte 9 + 13 bytes, or 256, 512, ... more: the length is a lower bound, and the
//   frame is whole where its CRC matches and the end byte follows;
// - GCU-addressed, short form: the data's size, the frame byte 9 + 13 bytes;
// - GCU-addressed, long form: byte 9 is 0x00 and bytes 10-11 (low first) hold the data's size,
//   the frame that + 15 bytes. A short reply without data also has byte 9 = 0x00: at 13 bytes,
//   a matching CRC and the end byte make it that short reply, anything else the long form.
// A GCU frame is whole once its length has arrived with the end byte last, whatever its CRC.
// When the first start byte does not lead to a frame with a matching CRC, later start bytes are
// tried: the first frame that is whole with a matching CRC is reported, else the first frame
// that is whole or still arriving.
ReplyFrameScan scanReplyFrame(std::span<const std::uint8_t> received, ReplyFamily family);

// Judges only the frame that begins at the first byte, by the same rules: Invalid when that
// byte is not the start byte or its frame cannot complete; junkBefore is always 0.
ReplyFrameScan scanReplyFrameAtStart(std::span<const std::uint8_t> received, ReplyFamily family);

}  // namespace cynor::frame
