// The byte layout of the frames of both families, requests and replies: the fixed bytes, where
// each field stands and the sizes around the data. Everything that builds or reads frames (the
// library's engines and builders, the simulator, the tool's trace display, the tests and the
// fuzz targets' reference reader) takes these facts from here.
//
// Node-addressed request:  19 seq node 00 00 00 type ~len len command payload CRClo CRChi 03
// GCU request, short form: 19 seq unit-lo unit-hi 00 00 type ~len len [command] payload CRC 03
// GCU request, long form:  19 seq unit-lo unit-hi 00 00 type ~(lo^hi) 00 lo hi [command] ...
// Reply, short form:       19 seq addr .. .. .. type status ~count count data CRC 03
// GCU reply, long form:    19 seq unit-lo unit-hi 00 00 type status check 00 lo hi data CRC 03
#pragma once

#include <cstddef>
#include <cstdint>

namespace cynor::frame {

// ---- Fixed bytes ----------------------------------------------------------------------------

inline constexpr std::uint8_t kFrameStartByte = 0x19;
inline constexpr std::uint8_t kFrameEndByte = 0x03;
// Stands where a short form has its length (request byte 8) or data count (reply byte 9).
inline constexpr std::uint8_t kLongFormMark = 0x00;

// ---- Frame types (byte 6) -------------------------------------------------------------------

inline constexpr std::uint8_t kNodeRead = 0x00;
inline constexpr std::uint8_t kNodeWrite = 0x01;
inline constexpr std::uint8_t kNodePolling = 0x10;
inline constexpr std::uint8_t kNodeRestart = 0x11;
inline constexpr std::uint8_t kGcuSet = 0x02;
// The same type as the node-addressed polling frame: only the endpoint or the address tells them
// apart.
inline constexpr std::uint8_t kGcuPolling = 0x10;
inline constexpr std::uint8_t kGcuDump = 0x14;

// ---- Bytes 0-6, the same in every frame -----------------------------------------------------

inline constexpr std::size_t kStartByteOffset = 0;
inline constexpr std::size_t kSequenceOffset = 1;
inline constexpr std::size_t kAddressOffset = 2;      // the node number; a unit's low byte
inline constexpr std::size_t kAddressHighOffset = 3;  // a unit's high byte (GCU-addressed)
inline constexpr std::size_t kFrameTypeOffset = 6;
inline constexpr std::size_t kFrameHeaderSize = 7;  // start byte to frame type

// The zero bytes between address and frame type: 3-5 (node-addressed), 4-5 (GCU-addressed).
inline constexpr std::size_t kNodeZeroOffset = 3;
inline constexpr std::size_t kNodeZeroCount = 3;
inline constexpr std::size_t kGcuZeroOffset = 4;
inline constexpr std::size_t kGcuZeroCount = 2;

// ---- The trailer that ends every frame ------------------------------------------------------

// CRC-16 low byte, high byte, end byte; the CRC covers every byte before it.
inline constexpr std::size_t kFrameTrailerSize = 3;
// The CRC's low byte stands this many bytes before the frame's end, its high byte one later.
inline constexpr std::size_t kCrcFromEnd = 3;

// ---- Requests -------------------------------------------------------------------------------

// Short form: the check byte (one's complement of the length) and the 8-bit length. Long form
// (GCU-addressed only): the check byte (one's complement of the length's two bytes XORed), the
// mark, the 16-bit length low byte first. The length counts the command byte and the payload
// (a dump frame's payload alone).
inline constexpr std::size_t kLengthCheckOffset = 7;
inline constexpr std::size_t kLengthOffset = 8;
inline constexpr std::size_t kShortLengthFieldSize = 2;
inline constexpr std::size_t kLongLengthLowOffset = 9;
inline constexpr std::size_t kLongLengthHighOffset = 10;
inline constexpr std::size_t kLongLengthFieldSize = 4;
// Where the command byte (or a dump frame's payload) begins.
inline constexpr std::size_t kShortBodyOffset = kFrameHeaderSize + kShortLengthFieldSize;
inline constexpr std::size_t kLongBodyOffset = kFrameHeaderSize + kLongLengthFieldSize;
// A whole request is its length field's value plus these bytes.
inline constexpr std::size_t kShortRequestOverhead = kShortBodyOffset + kFrameTrailerSize;
inline constexpr std::size_t kLongRequestOverhead = kLongBodyOffset + kFrameTrailerSize;
// Node-addressed requests: the command byte, then the payload. The length byte keeps only the
// low 8 bits of the length, so a frame may also be this much longer than the byte says.
inline constexpr std::size_t kNodeCommandOffset = kShortBodyOffset;
inline constexpr std::size_t kNodePayloadOffset = kNodeCommandOffset + 1;
inline constexpr std::size_t kNodeHeaderSize = kNodePayloadOffset;
inline constexpr std::size_t kLengthByteWrap = 256;

// ---- Replies --------------------------------------------------------------------------------

inline constexpr std::size_t kReplyStatusOffset = 7;
// The status that succeeds, and the failing status whose GCU-addressed reply carries a detail.
inline constexpr std::uint8_t kStatusSuccess = 0;
inline constexpr std::uint8_t kStatusDetailed = 1;
// Short form: the check byte (one's complement of the count) and the count of data bytes; the
// long form has its check byte, then the mark where the count stands, then the 16-bit length.
inline constexpr std::size_t kReplyCheckOffset = 8;
inline constexpr std::size_t kReplyCountOffset = 9;
inline constexpr std::size_t kReplyDataOffset = 10;
inline constexpr std::size_t kLongReplyLengthOffset = 10;
inline constexpr std::size_t kLongReplyDataOffset = 12;
// A GCU-addressed reply of status 1 carries a 16-bit detail here, low byte first.
inline constexpr std::size_t kErrorDetailOffset = 10;
// The shortest reply: a short form without data.
inline constexpr std::size_t kMinReplyLength = kReplyDataOffset + kFrameTrailerSize;
// A whole reply is its data plus these bytes.
inline constexpr std::size_t kShortReplyOverhead = kReplyDataOffset + kFrameTrailerSize;
inline constexpr std::size_t kLongReplyOverhead = kLongReplyDataOffset + kFrameTrailerSize;

// ---- Forms ----------------------------------------------------------------------------------

// GCU-addressed frames, requests and replies, of this size and more take the long form.
inline constexpr std::size_t kGcuLongFormFromSize = 256;

static_assert(kMinReplyLength == 13);
static_assert(kShortRequestOverhead == 12 && kLongRequestOverhead == 14);
static_assert(kLongReplyOverhead == 15);

}  // namespace cynor::frame
