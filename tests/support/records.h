// Records the exports take or the terminals store: user records for upload, node log entries
// and their packed timestamps. Pure C++ over the public header: the Windows test programs build
// it too.
#pragma once

#include <cstdint>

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

}  // namespace cynor::test
