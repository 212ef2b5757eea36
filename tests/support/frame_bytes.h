// Request and reply frames of both families assembled byte by byte, independent of the
// library's frame builders and of the simulator's reply builder; the CRC is the library's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/frame_layout.h"
#include "frames.h"  // the simulator's frame types and parsed requests
#include "support/bytes.h"

namespace cynor::test {

inline constexpr std::uint8_t kStartByte = frame::kFrameStartByte;
inline constexpr std::uint8_t kEndByte = frame::kFrameEndByte;

// The GCU set frame of command 4 and the GCU polling frame of command 1, both for unit 1 with
// sequence 0, as the protocol documents them.
inline const Bytes kGoldenGcuSetFrame = fromHex("19 00 01 00 00 00 02 FE 01 04 70 6D 03");
inline const Bytes kGoldenGcuPollingFrame = fromHex("19 00 01 00 00 00 10 FE 01 01 B5 16 03");

// Appends the CRC of the bytes so far (low byte first) and the end byte.
void appendTrailer(Bytes& frame, std::uint8_t endByte = kEndByte);
Bytes withTrailer(Bytes body, std::uint8_t endByte = kEndByte);

// A request frame as the library must send it: byte 1 set to sequence and the CRC redone, so
// that golden frames written for sequence 0 compare against any sequence number.
Bytes withSequence(Bytes frame, std::uint8_t sequence);

// 19, sequence, node, 00 00 00, type, ~length, length = n + 1 (low 8 bits), command, payload,
// CRC, 03.
Bytes nodeRequest(std::uint8_t sequence, std::uint8_t node, std::uint8_t frameType,
                  std::uint8_t command, const Bytes& payload = {});

// A GCU set or polling frame (with command) or dump frame (without), in the short form when
// shortForm holds and in the long form otherwise.
Bytes gcuRequest(std::uint8_t sequence, std::uint16_t unit, std::uint8_t frameType,
                 std::uint8_t command, const Bytes& payload, bool shortForm);

// A short-form reply of unit or node 1: 19, 00, 01, 00 00 00, frame type, status, ~count,
// count, data, CRC, 03. The count byte is free, so that it can disagree with the data.
Bytes shortReply(std::uint8_t frameType, std::uint8_t status, std::uint8_t countByte,
                 const Bytes& data);
// ... whose count byte is the data's size (low 8 bits).
Bytes shortReply(std::uint8_t frameType, std::uint8_t status, const Bytes& data);

// A reply of exactly size bytes (at least 3) whose CRC matches and that ends in the end byte;
// status in byte 7 when the reply reaches it.
Bytes replyOfSize(std::size_t size, std::uint8_t status = 0);

// A whole reply frame that echoes the request's sequence, address and frame type.
bool answersRequest(const Bytes& reply, const Bytes& request);

// A request as the simulator hands it to a terminal after parsing its frame.
sim::Request parsedRequest(sim::Family family, std::uint8_t frameType, std::uint8_t command,
                           Bytes payload = {}, std::uint16_t address = 1,
                           std::uint8_t sequence = 0);

}  // namespace cynor::test
