#include "support/frame_bytes.h"

#include <utility>

#include "frame/crc.h"

namespace cynor::test {

using namespace frame;  // the frame layout's offsets and sizes

void appendTrailer(Bytes& frame, std::uint8_t endByte) {
    // Computed before anything is pushed: after the first push_back the CRC would cover its own
    // low byte.
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(endByte);
}

Bytes withTrailer(Bytes body, std::uint8_t endByte) {
    appendTrailer(body, endByte);
    return body;
}

Bytes withSequence(Bytes frame, std::uint8_t sequence) {
    frame[kSequenceOffset] = sequence;
    frame.resize(frame.size() - kFrameTrailerSize);
    return withTrailer(std::move(frame));
}

Bytes nodeRequest(std::uint8_t sequence, std::uint8_t node, std::uint8_t frameType,
                  std::uint8_t command, const Bytes& payload) {
    // The command byte counts too: a 3-byte payload gives length 04 and complement FB. With 255
    // payload bytes the sum 256 wraps to 00, and its complement is FF.
    const auto length = static_cast<std::uint8_t>((payload.size() + 1) & 0xFF);
    Bytes frame{kStartByte, sequence, node, 0, 0, 0, frameType, static_cast<std::uint8_t>(~length),
                length,     command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return withTrailer(std::move(frame));
}

Bytes gcuRequest(std::uint8_t sequence, std::uint16_t unit, std::uint8_t frameType,
                 std::uint8_t command, const Bytes& payload, bool shortForm) {
    // A dump frame has no command byte, so command is ignored for it and the length is that of the
    // payload alone.
    const bool hasCommand = frameType != sim::kGcuDump;
    const std::size_t length = payload.size() + (hasCommand ? 1 : 0);
    Bytes frame{kStartByte,
                sequence,
                static_cast<std::uint8_t>(unit & 0xFF),
                static_cast<std::uint8_t>(unit >> 8),
                0,
                0,
                frameType};
    if (shortForm) {
        frame.push_back(static_cast<std::uint8_t>(~length));
        frame.push_back(static_cast<std::uint8_t>(length));
    } else {
        // One check byte covers both length bytes: length 300 is 0x012C, so low is 2C, high is 01,
        // their XOR is 2D and the check byte is D2.
        const auto low = static_cast<std::uint8_t>(length & 0xFF);
        const auto high = static_cast<std::uint8_t>(length >> 8);
        frame.insert(frame.end(), {static_cast<std::uint8_t>(~(low ^ high)), 0, low, high});
    }
    if (hasCommand) {
        frame.push_back(command);
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return withTrailer(std::move(frame));
}

Bytes shortReply(std::uint8_t frameType, std::uint8_t status, std::uint8_t countByte,
                 const Bytes& data) {
    Bytes frame{kStartByte, 0x00,   0x01,
                0x00,       0x00,   0x00,
                frameType,  status, static_cast<std::uint8_t>(~countByte),
                countByte};
    frame.insert(frame.end(), data.begin(), data.end());
    return withTrailer(std::move(frame));
}

Bytes shortReply(std::uint8_t frameType, std::uint8_t status, const Bytes& data) {
    return shortReply(frameType, status, static_cast<std::uint8_t>(data.size() & 0xFF), data);
}

Bytes replyOfSize(std::size_t size, std::uint8_t status) {
    Bytes body(size - kFrameTrailerSize, 0x5A);
    body[kStartByteOffset] = kStartByte;
    if (body.size() > kReplyStatusOffset) {
        body[kReplyStatusOffset] = status;
    }
    return withTrailer(std::move(body));
}

bool answersRequest(const Bytes& reply, const Bytes& request) {
    const auto same = [&](std::size_t offset) { return reply[offset] == request[offset]; };
    return reply.size() >= kMinReplyLength && reply.back() == kEndByte &&
           frame::frameCrcMatches(reply) && reply[kStartByteOffset] == kStartByte &&
           same(kSequenceOffset) && same(kAddressOffset) && same(kAddressHighOffset) &&
           same(kFrameTypeOffset);
}

sim::Request parsedRequest(sim::Family family, std::uint8_t frameType, std::uint8_t command,
                           Bytes payload, std::uint16_t address, std::uint8_t sequence) {
    sim::Request request;
    request.family = family;
    request.sequence = sequence;
    request.address = address;
    request.frameType = frameType;
    request.command = command;
    request.payload = std::move(payload);
    return request;
}

}  // namespace cynor::test
