// GCU-addressed request layouts. Bytes 0-6: start byte, sequence, unit address (low byte
// first), two zero bytes, frame type. Short form: length check (one's complement of the
// length), 8-bit length. Long form: length check (one's complement of the length's two bytes
// XORed), the mark 0x00, 16-bit length low byte first. Then the command byte (set and polling
// frames), the payload, CRC and end byte.
#include "frame/gcu_frame.h"

#include <optional>

#include "common/bytes.h"
#include "frame/crc.h"
#include "frame/reply_status.h"

namespace cynor::frame {
namespace {

// An empty command means that the frame has no command byte, which differs from command 0x00: that
// one is sent and counted. payload is only a view, so the caller's bytes must outlive the build.
struct FrameShape {
    GcuFrameType type;
    std::optional<std::uint8_t> command;
    std::span<const std::uint8_t> payload;
};

// This is the value the length field announces; header, length field and trailer are not counted.
std::size_t bodySize(const FrameShape& shape) {
    return (shape.command ? 1 : 0) + shape.payload.size();
}

std::size_t shortFrameSize(const FrameShape& shape) {
    return kFrameHeaderSize + kShortLengthFieldSize + bodySize(shape) + kFrameTrailerSize;
}

void putLengthField(ByteWriter& writer, std::size_t length, bool longForm) {
    const auto low = static_cast<std::uint8_t>(length & 0xFF);
    const auto high = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    // A length of 0x0123 in long form gives low 0x23 and high 0x01, XOR 0x22, complement 0xDD, so
    // the bytes are DD 00 23 01. A length of 5 in short form gives FA 05.
    if (longForm) {
        writer.put(static_cast<std::uint8_t>(~(low ^ high)));
        writer.put(kLongFormMark);
        writer.putLe16(static_cast<std::uint16_t>(length));
    } else {
        writer.put(static_cast<std::uint8_t>(~low));
        writer.put(low);
    }
}

std::span<const std::uint8_t> buildFrame(GcuFrameBuffer& buffer, const GcuFrameFields& fields,
                                         const FrameShape& shape) {
    const bool longForm = shortFrameSize(shape) >= kGcuLongFormFromSize;
    const std::size_t size = kFrameHeaderSize +
                             (longForm ? kLongLengthFieldSize : kShortLengthFieldSize) +
                             bodySize(shape) + kFrameTrailerSize;
    const std::span<std::uint8_t> frame = buffer.room(size);
    ByteWriter writer(frame);
    writer.put(kFrameStartByte);
    writer.put(fields.sequence);
    writer.putLe16(fields.unit);
    writer.fill(0x00, kGcuZeroCount);
    writer.put(static_cast<std::uint8_t>(shape.type));
    putLengthField(writer, bodySize(shape), longForm);
    if (shape.command) {
        writer.put(*shape.command);
    }
    writer.put(shape.payload);
    writer.putLe16(computeFrameCrc(writer.written()));
    writer.put(kFrameEndByte);
    if (!writer.ok() || writer.size() != frame.size()) {
        return {};
    }
    return frame;
}

std::vector<std::uint8_t> toVector(std::span<const std::uint8_t> frame) {
    return {frame.begin(), frame.end()};
}

}  // namespace

// The span points into this object, so a later call may overwrite or move the bytes of an earlier
// frame.
std::span<std::uint8_t> GcuFrameBuffer::room(std::size_t size) {
    if (size <= inline_.size()) {
        return std::span(inline_).first(size);
    }
    heap_.resize(size);
    return heap_;
}

std::span<const std::uint8_t> buildGcuSetFrame(GcuFrameBuffer& buffer, const GcuFrameFields& fields,
                                               std::span<const std::uint8_t> payload) {
    // One more byte would make the length 65536 with the command counted, and the 16-bit cast in
    // putLengthField would turn that into 0.
    if (payload.size() > kGcuSetMaxPayload) {
        return {};
    }
    return buildFrame(buffer, fields, {GcuFrameType::Set, fields.command, payload});
}

std::span<const std::uint8_t> buildGcuDumpFrame(GcuFrameBuffer& buffer,
                                                const GcuFrameFields& fields,
                                                std::span<const std::uint8_t> payload) {
    if (payload.size() > kGcuDumpMaxPayload) {
        return {};
    }
    // fields.command is ignored here.
    return buildFrame(buffer, fields, {GcuFrameType::Dump, std::nullopt, payload});
}

std::span<const std::uint8_t> buildGcuPollingFrame(GcuFrameBuffer& buffer,
                                                   const GcuFrameFields& fields) {
    return buildFrame(buffer, fields, {GcuFrameType::Polling, fields.command, {}});
}

std::vector<std::uint8_t> buildGcuSetFrame(const GcuFrameFields& fields,
                                           std::span<const std::uint8_t> payload) {
    GcuFrameBuffer buffer;
    // The bytes are copied while the local buffer still exists; a refused payload gives an empty
    // vector.
    return toVector(buildGcuSetFrame(buffer, fields, payload));
}

std::vector<std::uint8_t> buildGcuDumpFrame(const GcuFrameFields& fields,
                                            std::span<const std::uint8_t> payload) {
    GcuFrameBuffer buffer;
    return toVector(buildGcuDumpFrame(buffer, fields, payload));
}

std::vector<std::uint8_t> buildGcuPollingFrame(const GcuFrameFields& fields) {
    GcuFrameBuffer buffer;
    return toVector(buildGcuPollingFrame(buffer, fields));
}

}  // namespace cynor::frame
