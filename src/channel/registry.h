// The channel registry inside the subsystem: the two tables of slots, handle decoding, slot
// allocation and release.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "channel/channel.h"
#include "platform/platform.h"

namespace cynor::channel {

enum class ChannelKind { Serial, Tcp };

inline constexpr std::size_t kSerialSlots = 128;
inline constexpr std::size_t kTcpSlots = 1024;
inline constexpr std::uint32_t kTcpHandleBase = 256;
inline constexpr std::uint32_t kRegistryWaitMs = 100000;
inline constexpr char kRegistryMutexName[] = "MutexHandle";

// The option words of one slot; a freshly allocated slot holds the defaults (options.h).
struct OptionWords {
    std::atomic<std::int32_t> unitAddress;
    std::atomic<std::int32_t> pacing;
    std::atomic<std::int32_t> gapMs;
};

// What a slot keeps about the exchanges on its open channel; cleared at every open.
struct ExchangeMarks {
    // When the channel's latest exchange ended (platform::monotonicMicroseconds), 0 before the
    // first.
    std::atomic<std::uint64_t> lastExchangeEnd;
    // A TCP read found the end of the stream since the channel's latest purge.
    std::atomic<bool> sawEndOfFile;
};

// What an open handle names.
struct ChannelRef {
    ChannelKind kind;
    std::size_t slot;
    platform::NativeHandle port;
    ExchangeMarks* marks;
};

// The channel a handle names, read without the mutex; nothing when it names no open channel.
std::optional<ChannelRef> lookupChannel(Handle handle);

// The option words of the open channel a handle names; nullptr when it names none.
OptionWords* optionWordsOf(Handle handle);

// 1004, with the cause noted, for a handle that names no open channel.
int noteNoChannel(Handle handle);

// Enters a port or socket in the lowest free slot of its table and writes the handle:
// 0, 1125 (mutex not owned), 1126 (mutex not released; slot and handle stand) or 1201 (the
// table is full; nothing changed).
int allocateChannelSlot(ChannelKind kind, platform::NativeHandle port, Handle& handle);

// Frees a slot: takes the mutex for at most 100 000 ms and clears the slot, clearing it even
// when the mutex cannot be owned, so that it never names a closed port or socket.
void releaseChannelSlot(ChannelKind kind, std::size_t slot);

}  // namespace cynor::channel
