#include "packed_time.h"

#include "frame/timestamp_layout.h"

namespace cynor::sim {

std::uint32_t packTimestamp(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
    const unsigned yearsSince =
        year >= frame::kPackedFirstYear ? year - frame::kPackedFirstYear : year;
    return frame::packDateTime(yearsSince, month, day, hour, minute, second);
}

}  // namespace cynor::sim
