// Clock, memory and version of a node-addressed terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/arguments.h"
#include "common/bytes.h"
#include "common/clock_text.h"
#include "node/memory_request.h"
#include "node/node_call.h"

namespace cynor::node {

// The host's date text and its NUL: "20YYMMDDW", with a second weekday digit for a weekday
// byte of 0x10 or more; the time text "hhmmss" and its NUL.
inline constexpr std::size_t kDateTextSize = 11;
using DateTextOutput = std::span<char, kDateTextSize>;
using TimeTextOutput = std::span<char, kTimeTextBuffer>;

// Reads the clock and writes both texts, only on success.
int readDateTime(const Target& target, DateTextOutput date, TimeTextOutput time);
// Sets the clock from the pieces of the two texts (see clockBytesFromTexts).
int setDateTime(const Target& target, std::string_view dateText, std::string_view timeText);

using MemoryOutput = std::span<std::uint8_t, kMemoryReadMax>;

// Names the range with a write, then reads it. outLength follows the transactions: 0, or the
// length of a reply frame that was received but rejected; on success the bytes written to out.
int readMemory(const Target& target, MemoryOutput out, int address, int count, IntOutput outLength);

// Writes data from address on; 1 to 256 bytes, others are refused with 1009 before anything is
// sent.
int writeMemory(const Target& target, ConstBytes data, int address);

// The version record: "QEL4", memory byte 1, '0', ' ', memory byte 7, bytes 8 and 9 as digits;
// no NUL. Read with a fixed time-out.
inline constexpr std::size_t kVersionSize = 10;
int readVersion(const Target& target, std::span<char, kVersionSize> version);

}  // namespace cynor::node
