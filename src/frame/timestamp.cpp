// Decoding of the packed date-time word of log and event records into a BCD group.
#include "frame/timestamp.h"

#include "frame/timestamp_layout.h"

namespace cynor::frame {
namespace {

// Two decimal digits in one byte; every field is at most 63, so both digits are valid.
constexpr std::uint8_t toBcd(unsigned value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

}  // namespace

void decodePackedTimestamp(std::uint32_t word, TimestampGroup& group) {
    group[kGroupYear] = toBcd(packedValue(word, kPackedYear));
    group[kGroupMonth] = toBcd(packedValue(word, kPackedMonth));
    group[kGroupDay] = toBcd(packedValue(word, kPackedDay));
    group[kGroupHour] = toBcd(packedValue(word, kPackedHour));
    group[kGroupMinute] = toBcd(packedValue(word, kPackedMinute));
    group[kGroupSecond] = toBcd(packedValue(word, kPackedSecond));
}

}  // namespace cynor::frame
