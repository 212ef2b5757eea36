/*
 * Packs a date and time into one 32-bit word, each value cut to its field and shifted into place.
 * The year stands highest and the second lowest, so within the years covered a later time gives a
 * larger number.
 */
#include "packed_time.h"

namespace cynor::sim {
namespace {

// A packed field: its lowest bit and its width.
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
constexpr unsigned kFirstYear = 2000;

std::uint32_t field(unsigned value, PackedField where) {
    return (static_cast<std::uint32_t>(value) & ((1u << where.width) - 1u)) << where.shift;
}

}  // namespace

std::uint32_t packTimestamp(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
    // 2024 and 24 both become 24.
    const unsigned yearsSince = year >= kFirstYear ? year - kFirstYear : year;
    return field(second, kSecond) | field(minute, kMinute) | field(hour, kHour) | field(day, kDay) |
           field(month, kMonth) | field(yearsSince, kYear);
}

}  // namespace cynor::sim
