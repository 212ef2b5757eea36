// Building GCU-addressed request frames: set and dump frames in their short and long forms,
// and the polling frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cynor::frame {

enum class GcuFrameType : std::uint8_t {
    Set = 0x02,
    Polling = 0x10,
    Dump = 0x14,
};

// The largest payloads whose length fits the 16-bit length field.
inline constexpr std::size_t kGcuSetMaxPayload = 0xFFFF - 1;  // the length counts the command
inline constexpr std::size_t kGcuDumpMaxPayload = 0xFFFF;
inline constexpr std::size_t kGcuPollingFrameSize = 13;
// Frames of this size and more, requests and replies, take the long form.
inline constexpr std::size_t kGcuLongFormFromSize = 256;

struct GcuFrameFields {
    std::uint8_t sequence = 0;
    std::uint16_t unit = 0;
    std::uint8_t command = 0;
};

// Set frame: short form while the frame stays below 256 bytes, long form otherwise. Empty when
// the payload is longer than kGcuSetMaxPayload.
std::vector<std::uint8_t> buildGcuSetFrame(const GcuFrameFields& fields,
                                           std::span<const std::uint8_t> payload);

// Dump frame (no command byte); empty when the payload is longer than kGcuDumpMaxPayload.
std::vector<std::uint8_t> buildGcuDumpFrame(const GcuFrameFields& fields,
                                            std::span<const std::uint8_t> payload);

// The 13-byte polling frame: a short-form frame holding the command byte alone.
std::vector<std::uint8_t> buildGcuPollingFrame(const GcuFrameFields& fields);

}  // namespace cynor::frame
