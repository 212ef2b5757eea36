// The transaction log of a node-addressed terminal: its newest entries by polling, the stored log
// by address, both also as text records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/arguments.h"
#include "common/bytes.h"
#include "cynor.h"
#include "node/log_record.h"
#include "node/node_call.h"

namespace cynor::node {

// One count byte announces at most this many polled records.
inline constexpr std::size_t kMaxPolledRecords = 255;
using PolledRecords = std::span<CYNORTextLogRecord, kMaxPolledRecords>;

// Polls the newest entries with command and converts them; count is set only on success.
int pollLog(const Target& target, std::uint8_t command, PolledRecords records, CardMode mode,
            IntOutput count);

// The host's log buffer: a full 720-byte reply less its 16 framing bytes.
inline constexpr std::size_t kLogOutSize = 704;
using LogOutput = std::span<std::uint8_t, kLogOutSize>;

// Raw log bytes from address on. outLength takes the transaction's reply length on failure
// (see readAddressed), the bytes copied on success.
int readLogData(const Target& target, int address, LogOutput out, IntOutput outLength);

// How many records one stored-log read converts at most.
inline constexpr std::size_t kMaxCompressedRecords = 59;
inline constexpr std::size_t kMaxUncompressedRecords = 38;
std::size_t maxStoredRecords(CardMode mode);

// The bytes after the last whole entry of a read, for the next read to convert: the host's
// buffer and its count.
inline constexpr std::size_t kCarryOutSize = 18;
struct CarryOut {
    std::span<std::uint8_t, kCarryOutSize> bytes;
    IntOutput length;
};

// Reads the stored log from address on, carryIn (the previous read's carry) in front of its
// bytes, and converts the whole entries into records. carryOut may view the same bytes as
// carryIn. Nothing is written unless the result is 0.
int readLogRecords(const Target& target, int address, std::span<CYNORTextLogRecord> records,
                   CardMode mode, ConstBytes carryIn, CarryOut carryOut, IntOutput count);
// The same without a carry in or out: an entry cut at the end of the read is dropped.
int readLogRecords(const Target& target, int address, std::span<CYNORTextLogRecord> records,
                   CardMode mode, IntOutput count);

}  // namespace cynor::node
