// Node-addressed transactions: one request frame to one terminal selected by an 8-bit node
// number, one validated reply frame back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "frame/frame_layout.h"

namespace cynor::frame {

enum class NodeFrameType : std::uint8_t {
    Read = kNodeRead,
    Write = kNodeWrite,
    Polling = kNodePolling,
    Restart = kNodeRestart,
};

// The largest payload the 280-byte work buffer holds.
inline constexpr int kNodeMaxPayload = 267;
inline constexpr int kNodeDefaultCapacity = 276;
inline constexpr int kNodePollingDefaultCapacity = 256;

// The layout every node-addressed reply shares: the data area's size in byte 9 (its length
// byte), the data area from byte 10, whose first byte is the command's own, the rest from 11.
inline constexpr std::size_t kNodeReplyLengthOffset = kReplyCountOffset;
inline constexpr std::size_t kNodeReplyDataAreaOffset = kReplyDataOffset;
inline constexpr std::size_t kNodeReplyDataOffset = kReplyDataOffset + 1;
// The most bytes nodeReplyData gives: the largest length byte less the data area's first byte.
inline constexpr std::size_t kNodeReplyDataMax = 0xFF - 1;

// One transaction of type Read, Write or Polling. replyLength: in, the capacity (below 1: the
// type's default), never more than reply.size() - 1; out, the reply frame's length, written
// once its CRC matched. payload is sent only for Write frames.
int nodeTransaction(channel::Handle handle, std::uint8_t node, NodeFrameType type,
                    std::uint8_t command, std::span<const std::uint8_t> payload,
                    std::span<std::uint8_t> reply, int& replyLength, std::uint32_t timeoutMs);

// Restart frame; the reply is validated and dropped.
int nodeRestart(channel::Handle handle, std::uint8_t node, std::uint32_t timeoutMs);

// The data of a reply after the data area's first byte: as many bytes from offset 11 as the
// length byte less one, cut where the CRC of the replyLength bytes received begins. A length
// byte of 0 announces none.
std::span<const std::uint8_t> nodeReplyData(std::span<const std::uint8_t> reply, int replyLength);

}  // namespace cynor::frame
