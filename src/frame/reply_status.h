// What both transaction engines check in a reply frame: its minimum length, its end byte and
// the terminal's status byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/crc.h"
#include "frame/frame_layout.h"

namespace cynor::frame {

// The status table shared by every transaction: 0 and 5 to 255 succeed, 1 to 4 are failures.
int resultOfStatus(std::uint8_t status);

// The failures of the reply checks: each returns its result code (1003, 1005, 1006, 1009) and
// notes the cause for the thread's last-error text.
int shortReplyFailure(std::size_t received);
int missingEndByteFailure(std::span<const std::uint8_t> received);
int crcMismatchFailure(std::size_t received, std::size_t capacity);
int payloadTooLongFailure(std::size_t size, std::size_t limit);

// A failure of an exchange on a channel whose TCP stream ended during it: the cause names the
// terminal's close instead. Returns result unchanged.
int closedConnectionCause(int handle, int result, std::size_t received);

// True when the last of the bytes received is the end byte.
bool endsWithEndByte(std::span<const std::uint8_t> received);

// The capacity a caller states, its default when below 1, and never more than the reply buffer
// holds once the NUL byte after the data is allowed for.
std::size_t replyCapacity(int stated, int defaultCapacity, std::span<const std::uint8_t> reply);

// The bytes of a received reply in front of its CRC and end byte, where its data stand:
// replyLength bytes arrived into reply (cut at the buffer). Every copy from a reply takes its
// bytes from here, so that a count or length field naming more data than the frame carries
// never hands out the CRC, the end byte or the buffer's zero fill.
std::span<const std::uint8_t> bytesBeforeTrailer(std::span<const std::uint8_t> reply,
                                                 int replyLength);

}  // namespace cynor::frame
