// Decoding of the packed date-time word of log and event records into a BCD group.
#include "frame/timestamp.h"

namespace cynor::frame {
namespace {

// A bit field of the packed word: its lowest bit and its width.
struct PackedField {
    unsigned shift;
    unsigned width;
};

constexpr PackedField kSecond{0, 6};
constexpr PackedField kMinute{6, 6};
constexpr PackedField kHour{12, 5};
constexpr PackedField kDay{17, 5};
constexpr PackedField kMonth{22, 4};
constexpr PackedField kYear{26, 6};

constexpr unsigned extract(std::uint32_t word, PackedField field) {
    return (word >> field.shift) & ((1u << field.width) - 1u);
}

// Two decimal digits in one byte; every field is at most 63, so both digits are valid.
constexpr std::uint8_t toBcd(unsigned value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

}  // namespace

void decodePackedTimestamp(std::uint32_t word, TimestampGroup& group) {
    group[kGroupYear] = toBcd(extract(word, kYear));
    group[kGroupMonth] = toBcd(extract(word, kMonth));
    group[kGroupDay] = toBcd(extract(word, kDay));
    group[kGroupHour] = toBcd(extract(word, kHour));
    group[kGroupMinute] = toBcd(extract(word, kMinute));
    group[kGroupSecond] = toBcd(extract(word, kSecond));
}

}  // namespace cynor::frame
