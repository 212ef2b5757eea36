/*
 * Sends an address as the payload of a write command and copies the store bytes of the reply to
 * the caller, cut to what the caller's span holds.
 */
#include "node/addressed_read.h"

#include <array>

namespace cynor::node {

int readAddressed(const Target& target, const AddressedRead& read, int address, Bytes out,
                  int& outLength) {
    std::array<std::uint8_t, 2> payload{};
    // Only the low 16 bits travel, low byte first: 0x12345 goes out as 45 23.
    ByteWriter(payload).putLe16(
        static_cast<std::uint16_t>(static_cast<unsigned>(address) & 0xFFFF));
    ReplyBuffer<kStoreBufferSize> reply{};
    outLength = read.capacity;
    const int result = writeCommand(target, read.command, payload, reply, outLength);
    if (result != CYNOR_OK) {
        return result;
    }
    const auto frameLength = static_cast<std::size_t>(outLength);
    std::size_t copied = 0;
    // The comparison also keeps the subtraction from wrapping: a reply no longer than its framing
    // yields 0 bytes and still succeeds.
    if (frameLength > kStoreReplyOverhead) {
        copied = copyBounded(out, ByteReader(std::span(reply).first(frameLength))
                                      .slice(kStoreDataOffset, frameLength - kStoreReplyOverhead));
    }
    outLength = static_cast<int>(copied);
    return CYNOR_OK;
}

int readAddressed(const Target& target, const AddressedRead& read, int address, Bytes out,
                  IntOutput outLength) {
    int length = 0;
    const int result = readAddressed(target, read, address, out, length);
    outLength.set(length);
    return result;
}

}  // namespace cynor::node
