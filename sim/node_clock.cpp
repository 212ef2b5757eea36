/*
 * Computes the time on demand instead of running a timer. Setting the clock stores the bytes with
 * the steady-clock moment, and now() adds the seconds elapsed since then. The stored bytes are not
 * changed by reading, so rounding does not build up over repeated reads.
 */
#include "node_clock.h"

#include <optional>

namespace cynor::sim {
namespace {

using namespace std::chrono;

enum ClockByte : std::size_t { kYear, kMonth, kDay, kWeekday, kHour, kMinute, kSecond };

// Two-digit years are read as 2000 to 2099; after 2099 the year byte wraps to 00.
constexpr int kCentury = 2000;
constexpr int kDaysPerWeek = 7;

// Friday 15 March 2024, 13:45:09, until a host sets the clock.
constexpr NodeClock::Bytes kDefaultClock{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09};

// 0x45 gives 45, while 0x4A has no decimal low digit and gives nothing. There is no lower bound:
// month or day 0 passes here and is caught by date.ok().
std::optional<int> fromBcd(std::uint8_t byte, int max) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9 || high * 10 + low > max) return std::nullopt;
    return high * 10 + low;
}

// Expects 0 to 99: 45 becomes 0x45.
std::uint8_t toBcd(int value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }

// The clock's date and time as a point in time, when the bytes are a valid date and time.
std::optional<sys_seconds> timePoint(const NodeClock::Bytes& bytes) {
    const auto year = fromBcd(bytes[kYear], 99);
    const auto month = fromBcd(bytes[kMonth], 12);
    const auto day = fromBcd(bytes[kDay], 31);
    const auto hour = fromBcd(bytes[kHour], 23);
    const auto minute = fromBcd(bytes[kMinute], 59);
    const auto second = fromBcd(bytes[kSecond], 59);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const year_month_day date{std::chrono::year{kCentury + *year},
                              std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Catches days the month lacks, such as 30 February, which pass the limit of 31.
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

}  // namespace

NodeClock::NodeClock() { set(kDefaultClock, Mode::Ticking); }

void NodeClock::set(const Bytes& bytes) { set(bytes, mode_); }

void NodeClock::set(const Bytes& bytes, Mode mode) {
    setPoint_ = bytes;
    // The steady clock keeps changes of the host's system time from moving the simulated clock.
    setAt_ = steady_clock::now();
    mode_ = mode;
}

NodeClock::Bytes NodeClock::now() const {
    if (mode_ == Mode::Fixed) return setPoint_;
    const auto start = timePoint(setPoint_);
    // Bytes that form no date cannot be advanced, so they are returned unchanged.
    if (!start) return setPoint_;
    const auto elapsed = duration_cast<seconds>(steady_clock::now() - setAt_);
    const sys_seconds current = *start + elapsed;
    const sys_days today = floor<days>(current);
    const year_month_day date{today};
    const hh_mm_ss time{current - today};
    const auto daysPassed = (today - floor<days>(*start)).count();

    Bytes bytes = setPoint_;
    bytes[kYear] = toBcd(static_cast<int>(date.year()) % 100);
    bytes[kMonth] = toBcd(static_cast<int>(static_cast<unsigned>(date.month())));
    bytes[kDay] = toBcd(static_cast<int>(static_cast<unsigned>(date.day())));
    // Weekday 5 three days later is (5 + 3) % 7 = 1.
    bytes[kWeekday] = static_cast<std::uint8_t>((setPoint_[kWeekday] + daysPassed) % kDaysPerWeek);
    // On the day it was set the byte is kept as given, so a 7 stays 7 instead of turning into 0.
    if (daysPassed == 0) bytes[kWeekday] = setPoint_[kWeekday];
    bytes[kHour] = toBcd(static_cast<int>(time.hours().count()));
    bytes[kMinute] = toBcd(static_cast<int>(time.minutes().count()));
    bytes[kSecond] = toBcd(static_cast<int>(time.seconds().count()));
    return bytes;
}

}  // namespace cynor::sim
