// Reply checks shared by the node-addressed and GCU-addressed engines.
#include "frame/reply_status.h"

#include <algorithm>

#include "cynor.h"

namespace cynor::frame {

int resultOfStatus(std::uint8_t status) {
    switch (status) {
        case 1:
            return CYNOR_E_STATUS1_OR_BAD_NAME;
        case 2:
            return CYNOR_E_CRC_OR_STATUS2;
        case 3:
            return CYNOR_E_STATUS3;
        case 4:
            return CYNOR_E_STATUS4;
        default:
            return CYNOR_OK;
    }
}

bool endsWithEndByte(std::span<const std::uint8_t> received) {
    return !received.empty() && received.back() == kFrameEndByte;
}

std::size_t replyCapacity(int stated, int defaultCapacity, std::span<const std::uint8_t> reply) {
    const int wanted = stated < 1 ? defaultCapacity : stated;
    const std::size_t room = reply.empty() ? 0 : reply.size() - 1;
    return std::min(static_cast<std::size_t>(wanted), room);
}

}  // namespace cynor::frame
