// One Set exchange as the GCU-addressed commands run it, and the reply layout they read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "common/arguments.h"
#include "common/bytes.h"
#include "frame/crc.h"
#include "frame/frame_layout.h"
#include "frame/gcu_frame.h"

namespace cynor::gcu {

// Where a reply's data count and data stand, in the frame layout's terms: byte 9 counts the
// data bytes that follow from byte 10; a long-form reply (256 bytes and more) carries its data
// from byte 12, the CRC and end byte after them.
using frame::kLongReplyDataOffset;
using frame::kReplyCountOffset;
using frame::kReplyDataOffset;
// The most data bytes the count byte announces.
inline constexpr std::size_t kLargestReplyCount = 0xFF;
inline constexpr std::size_t kLongReplyMinimum = frame::kGcuLongFormFromSize;
inline constexpr std::size_t kLongReplyFrameBytes = frame::kLongReplyOverhead;

// The largest payload one Set exchange carries: its 16-bit length field also counts the
// command byte.
inline constexpr std::size_t kMaxSetPayload = frame::kGcuSetMaxPayload;

// Replies are received with this capacity into buffers that hold it plus the NUL that a
// channel read appends.
inline constexpr int kReplyCapacity = 255;
// Reply buffer of the commands that copy byte 9's count of data bytes from byte 10: room for
// the largest count, so that every copy stays inside the zeroed buffer.
inline constexpr std::size_t kShortReplyBuffer = kReplyDataOffset + kLargestReplyCount + 1;
using ShortReplyBuffer = std::array<std::uint8_t, kShortReplyBuffer>;
// Outputs that receive byte 9's count of reply data bytes hold the largest count.
inline constexpr std::size_t kShortDataOutputSize = kLargestReplyCount;
using ShortDataOutput = std::span<std::uint8_t, kShortDataOutputSize>;

// What every command passes on to its exchanges unchanged.
struct Call {
    channel::Handle handle = 0;
    IntOutput errorDetail;
    std::uint32_t timeoutMs = 0;
};

// Zeroes reply, runs one Set exchange with the given capacity (at most reply.size() - 1) and
// stores the number of reply bytes received. errorDetail is written only for status 1.
int runSet(const Call& call, std::uint8_t command, ConstBytes payload, Bytes reply, int capacity,
           int& replyLength);

// A Set exchange whose reply only acknowledges: a reply buffer of 256 bytes.
int runSet(const Call& call, std::uint8_t command, ConstBytes payload);

// As runSet, for a command that takes data out of the reply: a reply the exchange judged (by
// a status of 0 or 1 to 4) must also be exactly one reply frame with a matching CRC and
// nothing before or after it, else the result is 1006 with the cause and errorDetail is not
// written. The exchange's reads and pauses are those of runSet.
int runSetForData(const Call& call, std::uint8_t command, ConstBytes payload, Bytes reply,
                  int capacity, int& replyLength);

// The data of a short-form reply of replyLength bytes: byte 9's count of bytes from byte 10,
// cut where the reply's CRC begins.
ConstBytes shortReplyData(ConstBytes reply, int replyLength);

// Copies the reply's bytes from offset on into out, as far as the reply's data reach (up to its
// CRC); the rest of out takes 0.
void copyReplyData(ConstBytes reply, int replyLength, std::size_t offset, Bytes out);

// Byte 9 of a short-form reply, cut at the data bytes the reply carries from byte 10.
int shortReplyCount(ConstBytes reply, int replyLength);

// A Set exchange (runSetForData) that, on success, copies the short reply's data into out and
// stores their count in outLength (only the data the reply carries, never its CRC); on failure
// neither is written.
int runSetForShortData(const Call& call, std::uint8_t command, ConstBytes payload,
                       ShortDataOutput out, IntOutput outLength);

}  // namespace cynor::gcu
