// The frame checksum shared by both frame formats: CRC-16/ARC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/frame_layout.h"

namespace cynor::frame {

// CRC-16/ARC of the bytes; 0 for an empty range.
std::uint16_t computeFrameCrc(std::span<const std::uint8_t> bytes);

// A received frame of n bytes passes when the CRC of its first n - 3 bytes stands in bytes
// n - 3 (low) and n - 2 (high). Frames shorter than 3 bytes never pass.
bool frameCrcMatches(std::span<const std::uint8_t> frame);

}  // namespace cynor::frame
