// Clock, memory and version of a node-addressed terminal (commands 1, 11 and 12).
#include "node/clock_memory.h"

#include <algorithm>
#include <array>

#include "frame/reply_status.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kClockCommand = 1;
constexpr std::uint8_t kMemoryReadCommand = 11;
constexpr std::uint8_t kMemoryWriteCommand = 12;

constexpr int kClockReadCapacity = 40;
constexpr std::size_t kMemoryReplyBufferSize = 320;

// The clock bytes open the reply's data.
constexpr std::size_t kClockReplyOffset = frame::kNodeReplyDataOffset;

// The date text never needs the blank-ended form's extra byte.
static_assert(kDateTextSize + 1 == kDateTextBuffer);

constexpr std::size_t kVersionMemoryCount = 10;
constexpr std::uint32_t kVersionTimeoutMs = 1000;
// Memory bytes copied into the record unchanged, and those turned into digit characters.
constexpr std::size_t kVersionLetterByte = 1;
constexpr std::size_t kVersionVariantByte = 7;
constexpr std::size_t kVersionMajorByte = 8;
constexpr std::size_t kVersionMinorByte = 9;
constexpr std::uint8_t kDigitZero = 0x30;

int readClock(const Target& target, ClockBytes& clock) {
    ReplyBuffer<kCommandReplyBufferSize> reply{};
    int replyLength = kClockReadCapacity;
    const int result = readCommand(target, kClockCommand, reply, replyLength);
    if (result == CYNOR_OK) {
        // Clock bytes the reply's data do not reach read as 0.
        clock = {};
        copyBounded(clock, ByteReader(frame::bytesBeforeTrailer(reply, replyLength))
                               .slice(kClockReplyOffset, kClockByteCount));
    }
    return result;
}

}  // namespace

int readDateTime(const Target& target, DateTextOutput date, TimeTextOutput time) {
    ClockBytes clock{};
    const int result = readClock(target, clock);
    if (result != CYNOR_OK) {
        return result;
    }
    copyWithNul(formatDateText(clock, WeekdayBlank::No), date);
    copyWithNul(formatTimeText(clock), time);
    return CYNOR_OK;
}

int setDateTime(const Target& target, std::string_view dateText, std::string_view timeText) {
    return writeShortCommand(target, kClockCommand, clockBytesFromTexts(dateText, timeText));
}

int readMemory(const Target& target, MemoryOutput out, int address, int count,
               IntOutput outLength) {
    outLength.set(0);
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
    outLength.set(static_cast<int>(copyBounded(out, frame::nodeReplyData(reply, replyLength))));
    return CYNOR_OK;
}

int writeMemory(const Target& target, ConstBytes data, int address) {
    // The count byte names 1 to 256 bytes (0 standing for 256); other counts cannot be sent.
    if (data.empty() || data.size() > kMemoryWriteMax) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    std::array<std::uint8_t, kMemoryRequestSize + kMemoryWriteMax> payload{};
    ByteWriter writer(payload);
    writer.put(makeMemoryRequest(address, static_cast<int>(data.size())));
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
