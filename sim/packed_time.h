// The packed date-time word of terminal log and event records, as the simulated terminals
// write it.
#pragma once

#include <cstdint>

namespace cynor::sim {

// Second in bits 0-5, minute 6-11, hour 12-16, day 17-21, month 22-25 and the year counted from
// 2000 in bits 26-31 (year 2000 to 2063, or 0 to 63 given as the count itself); each field is
// cut to its width.
std::uint32_t packTimestamp(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second);

}  // namespace cynor::sim
