// Building node-addressed request frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/crc.h"
#include "frame/node_engine.h"

namespace cynor::frame {

// The zero-filled work buffer every node-addressed request is built in.
inline constexpr std::size_t kNodeWorkBufferSize = 280;
using NodeWorkBuffer = std::array<std::uint8_t, kNodeWorkBufferSize>;

// Frame bytes around the payload: ten header bytes (kNodeHeaderSize), then CRC and end byte.
inline constexpr std::size_t kNodeTrailerSize = kFrameTrailerSize;
inline constexpr std::size_t kNodeFrameOverhead = kNodeHeaderSize + kNodeTrailerSize;
static_assert(kNodeFrameOverhead + kNodeMaxPayload == kNodeWorkBufferSize);

struct NodeFrameFields {
    std::uint8_t sequence = 0;
    std::uint8_t node = 0;
    NodeFrameType type = NodeFrameType::Read;
    std::uint8_t command = 0;
};

// Builds the frame in work and returns its bytes, or an empty span when the payload does not
// fit (more than kNodeMaxPayload bytes).
std::span<const std::uint8_t> buildNodeFrame(NodeWorkBuffer& work, const NodeFrameFields& fields,
                                             std::span<const std::uint8_t> payload);

}  // namespace cynor::frame
