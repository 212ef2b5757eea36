// The transaction log of a node-addressed terminal: polling its newest entries, reading the
// stored log by address (16) and converting both into text records.
#include "node/log.h"

#include <algorithm>
#include <array>

#include "frame/crc.h"
#include "node/addressed_read.h"

namespace cynor::node {
namespace {

// Polling reply: the entry count opens the data area, the entries follow; the length byte must
// be 8 or more.
constexpr std::size_t kPollingCountOffset = frame::kNodeReplyDataAreaOffset;
constexpr std::size_t kPollingEntriesOffset = frame::kNodeReplyDataOffset;
constexpr std::uint8_t kMinPollingLengthByte = 8;

// A full reply: the host's buffer and the reply's framing.
constexpr AddressedRead kLogRead{.command = 16,
                                 .capacity = static_cast<int>(kLogOutSize + kStoreReplyOverhead)};
// A log read under one compressed entry carries too little to convert.
constexpr std::size_t kMinLogBytes = 12;
constexpr std::size_t kCarryOutZeroed = 4;

// The polling reply's entries, up to its CRC.
ConstBytes polledEntries(ConstBytes reply) {
    if (reply.size() <= kPollingEntriesOffset + frame::kFrameTrailerSize) {
        return {};
    }
    return reply.subspan(kPollingEntriesOffset,
                         reply.size() - kPollingEntriesOffset - frame::kFrameTrailerSize);
}

}  // namespace

std::size_t maxStoredRecords(CardMode mode) {
    return mode == CardMode::Compressed ? kMaxCompressedRecords : kMaxUncompressedRecords;
}

int pollLog(const Target& target, std::uint8_t command, PolledRecords records, CardMode mode,
            IntOutput count) {
    ReplyBuffer<kCommandReplyBufferSize> reply{};
    int replyLength = 0;  // the polling default capacity
    const int result = pollCommand(target, command, reply, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    const ByteReader reader(reply);
    if (reader.u8(frame::kNodeReplyLengthOffset) < kMinPollingLengthByte) {
        return CYNOR_E_REPLY_DATA_SHORT;
    }
    // An entry count that promises more than the reply carries gets the entries it does carry.
    const ConstBytes received = std::span(reply).first(static_cast<std::size_t>(replyLength));
    const std::size_t decoded = decodePolledEntries(
        polledEntries(received), reader.u8(kPollingCountOffset), mode, target.node, records);
    count.set(static_cast<int>(decoded));
    return CYNOR_OK;
}

int readLogRecords(const Target& target, int address, std::span<CYNORTextLogRecord> records,
                   CardMode mode, ConstBytes carryIn, CarryOut carryOut, IntOutput count) {
    const std::size_t stride = entryStride(mode);
    if (carryIn.size() >= stride) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    std::array<std::uint8_t, kStoreBufferSize> work{};
    const std::size_t carried = copyBounded(work, carryIn);
    int logBytes = 0;
    const int result = readAddressed(target, kLogRead, address,
                                     std::span(work).subspan(carried, kLogOutSize), logBytes);
    if (result != CYNOR_OK) {
        return result;
    }
    if (static_cast<std::size_t>(logBytes) < kMinLogBytes) {
        return CYNOR_E_REPLY_DATA_SHORT;
    }
    const std::size_t total = carried + static_cast<std::size_t>(logBytes);
    const StoredWalk walk =
        decodeStoredEntries(work, total, mode, target.node,
                            records.first(std::min(records.size(), maxStoredRecords(mode))));
    // carryIn was taken into work above, so carryOut may be the same buffer.
    std::fill_n(carryOut.bytes.begin(), std::min(kCarryOutZeroed, carryOut.bytes.size()), 0);
    copyBounded(carryOut.bytes, std::span(work).subspan(walk.carryOffset, walk.carryLength));
    carryOut.length.set(static_cast<int>(walk.carryLength));
    count.set(static_cast<int>(walk.records));
    return CYNOR_OK;
}

int readLogRecords(const Target& target, int address, std::span<CYNORTextLogRecord> records,
                   CardMode mode, IntOutput count) {
    std::array<std::uint8_t, kCarryOutSize> discarded{};
    return readLogRecords(target, address, records, mode, {}, {discarded, IntOutput()}, count);
}

int readLogData(const Target& target, int address, LogOutput out, IntOutput outLength) {
    return readAddressed(target, kLogRead, address, out, outLength);
}

}  // namespace cynor::node
