// Records the exports take or the terminals store: user records for upload, node log entries
// and their packed timestamps, raw GCU events of both models. Pure C++ over the public header: the
// Windows test programs build it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cynor.h"
#include "support/bytes.h"

namespace cynor::test {

// A user record with the texts copied in (at most their field's 16 characters) and zeros after.
CYNORUserInputRecord userRecord(const char* id, std::uint8_t value0, std::uint8_t value1,
                                const char* name);

// A timestamp packed as the node terminals store it: year since 2000 in bits 26-31, month
// 22-25, day 17-21, hour 12-16, minute 6-11, second 0-5. Fields are not range-checked.
std::uint32_t packedTimestamp(unsigned yearsSince2000, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, unsigned second);

// The packed timestamp of 15 March 2024, 13:45:09 (bytes 49 DB DE 60).
inline constexpr std::uint32_t kMarch15 = 0x60DEDB49;

// The transaction-log entry of one transaction: flag byte, timestamp (low byte first), card
// bytes.
Bytes logEntry(std::uint8_t flag, std::uint32_t timestamp, const Bytes& card);

// A 32-bit value, low byte first.
Bytes le32(std::uint32_t value);

// A raw QEL412 event of size bytes: timestamp (low byte first), status byte, code byte, the
// text, zeros after.
Bytes qel412Event(std::uint32_t timestamp, std::uint8_t status, std::uint8_t code,
                  const std::string& text, std::size_t size);

// A raw QEL437 event of size bytes: status byte, code B, two reserved bytes, timestamp (low
// byte first), code A, the text, zeros after.
Bytes qel437Event(std::uint32_t timestamp, std::uint8_t status, std::uint8_t codeB,
                  std::uint8_t codeA, const std::string& text, std::size_t size,
                  std::uint8_t reserved = 0x55);

}  // namespace cynor::test
