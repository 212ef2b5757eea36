#include "support/records.h"

#include <algorithm>
#include <cstring>

#include "frame/timestamp_layout.h"

namespace cynor::test {

CYNORUserInputRecord userRecord(const char* id, std::uint8_t value0, std::uint8_t value1,
                                const char* name) {
    CYNORUserInputRecord record{};
    // A text that fills the field leaves no room for a terminating zero; a shorter one is followed
    // by the zeros set above.
    std::memcpy(record.Id, id, std::min(std::strlen(id), sizeof record.Id));
    record.UserValue[0] = value0;
    record.UserValue[1] = value1;
    std::memcpy(record.Name, name, std::min(std::strlen(name), sizeof record.Name));
    return record;
}

std::uint32_t packedTimestamp(unsigned yearsSince2000, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, unsigned second) {
    return frame::packDateTime(yearsSince2000, month, day, hour, minute, second);
}

Bytes logEntry(std::uint8_t flag, std::uint32_t timestamp, const Bytes& card) {
    Bytes entry{flag};
    for (int shift = 0; shift < 32; shift += 8) {
        entry.push_back(static_cast<std::uint8_t>((timestamp >> shift) & 0xFF));
    }
    entry.insert(entry.end(), card.begin(), card.end());
    return entry;
}

Bytes le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes qel412Event(std::uint32_t timestamp, std::uint8_t status, std::uint8_t code,
                  const std::string& text, std::size_t size) {
    Bytes event = le32(timestamp);
    event.push_back(status);
    event.push_back(code);
    event.insert(event.end(), text.begin(), text.end());
    // The fixed part takes 6 bytes, so resize pads a short text with zeros and cuts one longer
    // than size - 6, leaving no zero after it.
    event.resize(size, 0x00);
    return event;
}

Bytes qel437Event(std::uint32_t timestamp, std::uint8_t status, std::uint8_t codeB,
                  std::uint8_t codeA, const std::string& text, std::size_t size,
                  std::uint8_t reserved) {
    Bytes event{status, codeB, reserved, reserved};
    const Bytes stamp = le32(timestamp);
    event.insert(event.end(), stamp.begin(), stamp.end());
    event.push_back(codeA);
    event.insert(event.end(), text.begin(), text.end());
    // Here the fixed part is 9 bytes, which leaves size - 9 for the text before it is cut.
    event.resize(size, 0x00);
    return event;
}

}  // namespace cynor::test
