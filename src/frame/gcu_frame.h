// Building GCU-addressed request frames: set and dump frames in their short and long forms,
// and the polling frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/frame_layout.h"

namespace cynor::frame {

enum class GcuFrameType : std::uint8_t {
    Set = kGcuSet,
    Polling = kGcuPolling,
    Dump = kGcuDump,
};

// The largest payloads whose length fits the 16-bit length field.
inline constexpr std::size_t kGcuSetMaxPayload = 0xFFFF - 1;  // the length counts the command
inline constexpr std::size_t kGcuDumpMaxPayload = 0xFFFF;
// A short form holding the command byte alone.
inline constexpr std::size_t kGcuPollingFrameSize = kShortRequestOverhead + 1;

struct GcuFrameFields {
    std::uint8_t sequence = 0;
    std::uint16_t unit = 0;
    std::uint8_t command = 0;
};

// Frames up to this size (every short form, and long forms with payloads up to 497 bytes) are
// built inside the buffer object, so a transaction allocates nothing; longer ones go to the heap.
inline constexpr std::size_t kGcuInlineFrameSize = 512;

// Where one request frame is built: in the object itself up to kGcuInlineFrameSize bytes, on the
// heap beyond. It stays in place (no copy, no move) while the frame is in use.
class GcuFrameBuffer {
public:
    GcuFrameBuffer() = default;
    GcuFrameBuffer(const GcuFrameBuffer&) = delete;
    GcuFrameBuffer& operator=(const GcuFrameBuffer&) = delete;

    // Room for a frame of size bytes; its previous contents are gone.
    std::span<std::uint8_t> room(std::size_t size);

private:
    std::array<std::uint8_t, kGcuInlineFrameSize> inline_;  // written before it is read
    std::vector<std::uint8_t> heap_;
};

// Set frame: short form while the frame stays below 256 bytes, long form otherwise. Empty when
// the payload is longer than kGcuSetMaxPayload. The bytes live in buffer.
std::span<const std::uint8_t> buildGcuSetFrame(GcuFrameBuffer& buffer, const GcuFrameFields& fields,
                                               std::span<const std::uint8_t> payload);

// Dump frame (no command byte); empty when the payload is longer than kGcuDumpMaxPayload.
std::span<const std::uint8_t> buildGcuDumpFrame(GcuFrameBuffer& buffer,
                                                const GcuFrameFields& fields,
                                                std::span<const std::uint8_t> payload);

// The 13-byte polling frame: a short-form frame holding the command byte alone.
std::span<const std::uint8_t> buildGcuPollingFrame(GcuFrameBuffer& buffer,
                                                   const GcuFrameFields& fields);

// The same frames as byte vectors.
std::vector<std::uint8_t> buildGcuSetFrame(const GcuFrameFields& fields,
                                           std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> buildGcuDumpFrame(const GcuFrameFields& fields,
                                            std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> buildGcuPollingFrame(const GcuFrameFields& fields);

}  // namespace cynor::frame
