#include "support/records.h"

#include <algorithm>
#include <cstring>

namespace cynor::test {

CYNORUserInputRecord userRecord(const char* id, std::uint8_t value0, std::uint8_t value1,
                                const char* name) {
    CYNORUserInputRecord record{};
    std::memcpy(record.Id, id, std::min(std::strlen(id), sizeof record.Id));
    record.UserValue[0] = value0;
    record.UserValue[1] = value1;
    std::memcpy(record.Name, name, std::min(std::strlen(name), sizeof record.Name));
    return record;
}

std::uint32_t packedTimestamp(unsigned yearsSince2000, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, unsigned second) {
    return yearsSince2000 << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

Bytes logEntry(std::uint8_t flag, std::uint32_t timestamp, const Bytes& card) {
    Bytes entry{flag};
    for (int shift = 0; shift < 32; shift += 8) {
        entry.push_back(static_cast<std::uint8_t>((timestamp >> shift) & 0xFF));
    }
    entry.insert(entry.end(), card.begin(), card.end());
    return entry;
}

}  // namespace cynor::test
