// The bit layout of the 32-bit packed date-time word of terminal log and event records:
// second in bits 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25 and the year counted from
// 2000 in bits 26-31. A header without dependencies, like the frame layout, so that the library's
// decoder, the simulator's encoder and the tests take the layout from one place.
#pragma once

#include <cstdint>

namespace cynor::frame {

// A field of the packed word: its lowest bit and its width.
struct PackedField {
    unsigned shift;
    unsigned width;
};

inline constexpr PackedField kPackedSecond{0, 6};
inline constexpr PackedField kPackedMinute{6, 6};
inline constexpr PackedField kPackedHour{12, 5};
inline constexpr PackedField kPackedDay{17, 5};
inline constexpr PackedField kPackedMonth{22, 4};
inline constexpr PackedField kPackedYear{26, 6};
// The year a year field of 0 stands for; the field reaches 63 years on.
inline constexpr unsigned kPackedFirstYear = 2000;
inline constexpr unsigned kPackedLastYear = kPackedFirstYear + 63;

// The field's value in the word.
constexpr unsigned packedValue(std::uint32_t word, PackedField field) {
    return (word >> field.shift) & ((1u << field.width) - 1u);
}

// The value placed in its field, cut to the field's width.
constexpr std::uint32_t packedBits(unsigned value, PackedField field) {
    return (static_cast<std::uint32_t>(value) & ((1u << field.width) - 1u)) << field.shift;
}

// The word of a date and time whose year is counted from 2000; each field cut to its width.
constexpr std::uint32_t packDateTime(unsigned yearsSince2000, unsigned month, unsigned day,
                                     unsigned hour, unsigned minute, unsigned second) {
    return packedBits(yearsSince2000, kPackedYear) | packedBits(month, kPackedMonth) |
           packedBits(day, kPackedDay) | packedBits(hour, kPackedHour) |
           packedBits(minute, kPackedMinute) | packedBits(second, kPackedSecond);
}

static_assert(packDateTime(24, 3, 15, 13, 45, 9) == 0x60DEDB49);

}  // namespace cynor::frame
