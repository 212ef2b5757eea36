// Node-addressed request layout: start byte, sequence, node, three zero bytes, frame type,
// length check, length (command byte plus payload), command byte, payload, CRC, end byte.
#include "frame/node_frame.h"

#include "common/bytes.h"
#include "frame/crc.h"
#include "frame/reply_status.h"

namespace cynor::frame {
std::span<const std::uint8_t> buildNodeFrame(NodeWorkBuffer& work, const NodeFrameFields& fields,
                                             std::span<const std::uint8_t> payload) {
    work.fill(0);
    if (payload.size() > static_cast<std::size_t>(kNodeMaxPayload)) {
        return {};
    }
    // Only the low 8 bits of the length fit the length byte.
    const auto length = static_cast<std::uint8_t>((payload.size() + 1) & 0xFF);

    ByteWriter writer(work);
    writer.put(kFrameStartByte);
    writer.put(fields.sequence);
    writer.put(fields.node);
    writer.fill(0x00, kNodeZeroCount);
    writer.put(static_cast<std::uint8_t>(fields.type));
    writer.put(static_cast<std::uint8_t>(~length));
    writer.put(length);
    writer.put(fields.command);
    writer.put(payload);
    writer.putLe16(computeFrameCrc(writer.written()));
    writer.put(kFrameEndByte);
    if (!writer.ok()) {
        return {};
    }
    return writer.written();
}

}  // namespace cynor::frame
