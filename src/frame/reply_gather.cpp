// The gather loop shared by the node-addressed transactions and the GCU-addressed polling.
#include "frame/reply_gather.h"

#include <algorithm>

#include "frame/crc.h"

namespace cynor::frame {

bool gatherUntilCrcMatches(channel::ExchangeLine& line, std::span<std::uint8_t> reply,
                           std::size_t& received, std::size_t room, const GatherRules& rules,
                           std::uint32_t timeoutMs) {
    received = std::min(received, reply.size());
    // A read needs room for its bytes and the NUL stored after them.
    const std::size_t bufferRoom = reply.size() - received;
    room = std::min(room, bufferRoom == 0 ? 0 : bufferRoom - 1);

    int furtherReads = 0;
    while (!frameCrcMatches(reply.first(received)) && furtherReads < rules.maxFurtherReads &&
           room > 0) {
        line.pause(rules.delayMs);
        ++furtherReads;
        int count = 0;
        if (line.read(reply.subspan(received, room + 1), count, timeoutMs) != 0) {
            break;
        }
        const std::size_t got = std::min(static_cast<std::size_t>(std::max(count, 0)), room);
        received += got;
        room -= got;
    }
    return frameCrcMatches(reply.first(received));
}

}  // namespace cynor::frame
