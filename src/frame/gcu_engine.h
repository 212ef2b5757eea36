// GCU-addressed transactions: set, dump and polling exchanges with a terminal selected by the
// process-wide 16-bit unit address.
#pragma once

#include <cstdint>
#include <span>

#include "channel/channel.h"

namespace cynor::frame {

inline constexpr int kGcuMaxPayload = 65540;
inline constexpr int kGcuDefaultCapacity = 65535;
inline constexpr int kGcuDumpReadSize = 1024;
inline constexpr std::size_t kGcuDumpReplyBuffer = 2 * kGcuDumpReadSize + 1;

// The unit address in every GCU-addressed frame (low 16 bits); 1 at load.
void setGcuId(std::int32_t id);

// Set exchange. replyLength: in, the capacity (below 1: 65535), never more than
// reply.size() - 1; out, the bytes received. errorDetail is written only for status 1.
int gcuSet(channel::Handle handle, std::uint8_t command, std::span<const std::uint8_t> payload,
           std::span<std::uint8_t> reply, int& replyLength, int& errorDetail,
           std::uint32_t timeoutMs);

// Dump exchange; reads of at most 1024 bytes each, so reply must hold 2049 bytes.
int gcuDump(channel::Handle handle, std::span<const std::uint8_t> payload,
            std::span<std::uint8_t> reply, int& replyLength, int& errorDetail,
            std::uint32_t timeoutMs);

// Polling exchange; replyLength as for gcuSet, written only once the CRC matched.
int gcuPoll(channel::Handle handle, std::uint8_t command, std::span<std::uint8_t> reply,
            int& replyLength, int& errorDetail, std::uint32_t timeoutMs);

}  // namespace cynor::frame
