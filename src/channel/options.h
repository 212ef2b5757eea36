// The options that live with one open channel: the unit address of its GCU-addressed frames and
// how its exchanges wait for replies. A slot starts from the defaults at every open.
#pragma once

#include <cstdint>

#include "channel/channel.h"
#include "common/arguments.h"
#include "cynor.h"

namespace cynor::channel {

struct OptionWords;

enum class Pacing : std::int32_t {
    Prescribed = CYNOR_PACING_PRESCRIBED,
    Reply = CYNOR_PACING_REPLY
};

inline constexpr std::int32_t kProcessWideUnitAddress = CYNOR_UNIT_ADDRESS_PROCESS_WIDE;
inline constexpr std::int32_t kHighestUnitAddress = 0xFFFF;
inline constexpr std::uint32_t kDefaultGapMs = CYNOR_DEFAULT_GAP_MS;
inline constexpr std::uint32_t kLongestGapMs = CYNOR_MAX_GAP_MS;

// A channel's options as the engines read them.
struct ChannelOptions {
    std::int32_t unitAddress = kProcessWideUnitAddress;  // -1: vqSetGcuID's address
    Pacing pacing = Pacing::Prescribed;
    std::uint32_t gapMs = kDefaultGapMs;
};

// Puts a slot's option words back to the defaults (the registry does so at every open).
void resetOptions(OptionWords& words);

// The options of the open channel a handle names; the defaults for a handle that names none
// (its exchange then fails on the lookup of its first I/O).
ChannelOptions optionsOf(Handle handle);

// 0, 1004 (no open channel) or 1001 (unknown option or value out of range; nothing changed).
int setChannelOption(Handle handle, int option, int value);

// 0, 1004 or 1001 (unknown option); value is written only on 0.
int getChannelOption(Handle handle, int option, IntOutput value);

}  // namespace cynor::channel
