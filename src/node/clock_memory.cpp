// Clock, memory and version of a node-addressed terminal (commands 1, 11 and 12).
#include <algorithm>

#include "common/clock_text.h"
#include "node/memory_request.h"
#include "node/node_call.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kClockCommand = 1;
constexpr std::uint8_t kMemoryReadCommand = 11;
constexpr std::uint8_t kMemoryWriteCommand = 12;

constexpr int kClockReadCapacity = 40;
constexpr std::size_t kMemoryReplyBufferSize = 320;

// Clock reply: bytes 11 to 17.
constexpr std::size_t kClockReplyOffset = 11;

// The version record: "QEL4", memory byte 1, '0', ' ', memory byte 7, bytes 8 and 9 + '0'.
constexpr std::size_t kVersionSize = 10;
constexpr std::size_t kVersionMemoryCount = 10;
constexpr std::uint32_t kVersionTimeoutMs = 1000;
// Memory bytes copied into the record unchanged, and those turned into digit characters.
constexpr std::size_t kVersionLetterByte = 1;
constexpr std::size_t kVersionVariantByte = 7;
constexpr std::size_t kVersionMajorByte = 8;
constexpr std::size_t kVersionMinorByte = 9;
constexpr std::uint8_t kDigitZero = 0x30;

}  // namespace

MemoryRequest makeMemoryRequest(int address, int count) {
    const auto value = static_cast<unsigned>(address);
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            0x00, static_cast<std::uint8_t>(static_cast<unsigned>(count) & 0xFF)};
}

int readClock(const Target& target, ClockBytes& clock) {
    ReplyBuffer<kCommandReplyBufferSize> reply{};
    int replyLength = kClockReadCapacity;
    const int result = readCommand(target, kClockCommand, reply, replyLength);
    if (result == CYNOR_OK) {
        // Offsets beyond the received frame read as the buffer's zero bytes.
        clock = {};
        copyBounded(clock, ByteReader(reply).slice(kClockReplyOffset, kClockByteCount));
    }
    return result;
}

int setClock(const Target& target, const ClockBytes& clock) {
    return writeShortCommand(target, kClockCommand, clock);
}

int readMemory(const Target& target, Bytes out, int address, int count, IntOutput outLength) {
    const MemoryRequest request = makeMemoryRequest(address, count);
    ReplyBuffer<kMemoryReplyBufferSize> reply{};
    // A reply length of 0 asks for the default capacity of 276; a reply that was received but
    // rejected leaves its length here.
    int replyLength = 0;
    int result = writeCommand(target, kMemoryReadCommand, request, reply, replyLength);
    if (result != CYNOR_OK) {
        outLength.set(replyLength);
        return result;
    }
    reply.fill(0);
    outLength.set(0);
    replyLength = 0;
    result = readCommand(target, kMemoryReadCommand, reply, replyLength);
    if (result != CYNOR_OK) {
        outLength.set(replyLength);
        return result;
    }
    outLength.set(static_cast<int>(copyBounded(out, frame::nodeReplyData(reply))));
    return CYNOR_OK;
}

int writeMemory(const Target& target, ConstBytes data, int address, int count) {
    std::array<std::uint8_t, kMemoryRequestSize + kMemoryWriteMax> payload{};
    ByteWriter writer(payload);
    writer.put(makeMemoryRequest(address, count));
    writer.put(data);
    return writeShortCommand(target, kMemoryWriteCommand, writer.written());
}

int readVersion(const Target& target, std::span<char, kVersionSize> version) {
    std::array<std::uint8_t, kMemoryReadMax> memory{};
    const Target fixed{target.handle, target.node, kVersionTimeoutMs};
    const int result = readMemory(fixed, memory, 0, kVersionMemoryCount, IntOutput());
    if (result != CYNOR_OK) {
        return result;
    }
    const auto digit = [&](std::size_t byte) {
        return static_cast<char>(memory[byte] + kDigitZero);
    };
    const std::array<char, kVersionSize> record{'Q',
                                                'E',
                                                'L',
                                                '4',
                                                static_cast<char>(memory[kVersionLetterByte]),
                                                '0',
                                                ' ',
                                                static_cast<char>(memory[kVersionVariantByte]),
                                                digit(kVersionMajorByte),
                                                digit(kVersionMinorByte)};
    std::copy(record.begin(), record.end(), version.begin());
    return CYNOR_OK;
}

}  // namespace cynor::node

using cynor::node::makeTarget;

extern "C" {

CYNOR_API int CYNOR_CALL qelGetDateTime(int handle, int node, char* dateText, char* timeText,
                                        unsigned int timeoutMs) noexcept {
    if (dateText == nullptr || timeText == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::ClockBytes clock{};
    const int result = cynor::node::readClock(makeTarget(handle, node, timeoutMs), clock);
    if (result != CYNOR_OK) {
        return result;
    }
    const auto date = cynor::formatDateText(clock, cynor::WeekdayBlank::No);
    const auto time = cynor::formatTimeText(clock);
    // The date text and its NUL: 10 bytes, 11 for a weekday byte of 0x10 or more.
    std::ranges::copy(date.withNul(), dateText);
    std::ranges::copy(time.withNul(), timeText);
    return CYNOR_OK;
}

CYNOR_API int CYNOR_CALL qelSetDateTime(int handle, int node, const char* dateText,
                                        const char* timeText, unsigned int timeoutMs) noexcept {
    if (dateText == nullptr || timeText == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const auto clock =
        cynor::clockBytesFromTexts(cynor::leadingText(dateText, cynor::kDateTextInput),
                                   cynor::leadingText(timeText, cynor::kTimeTextInput));
    return cynor::node::setClock(makeTarget(handle, node, timeoutMs), clock);
}

CYNOR_API int CYNOR_CALL qelGetMemoryData(int handle, int node, unsigned char* out, int* outLength,
                                          int address, int count, unsigned int timeoutMs) noexcept {
    if (out == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const cynor::IntOutput length(outLength);
    length.set(0);
    return cynor::node::readMemory(makeTarget(handle, node, timeoutMs),
                                   cynor::Bytes(out, cynor::node::kMemoryReadMax), address, count,
                                   length);
}

CYNOR_API int CYNOR_CALL qelSetMemoryData(int handle, int node, const unsigned char* data,
                                          int address, int count, unsigned int timeoutMs) noexcept {
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(data, count, bytes); refused != CYNOR_OK) {
        return refused;
    }
    // The count byte names 1 to 256 bytes (0 standing for 256); other counts cannot be sent.
    if (bytes.empty() || bytes.size() > cynor::node::kMemoryWriteMax) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    return cynor::node::writeMemory(makeTarget(handle, node, timeoutMs), bytes, address, count);
}

CYNOR_API int CYNOR_CALL qelGetVersion(int handle, int node, char* version, int /*reserved*/) noexcept {
    if (version == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return cynor::node::readVersion(
        makeTarget(handle, node, 0),
        std::span<char, cynor::node::kVersionSize>(version, cynor::node::kVersionSize));
}

}  // extern "C"
