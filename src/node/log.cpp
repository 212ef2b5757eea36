// The transaction log of a node-addressed terminal: polling its newest entries, reading the
// stored log by address (16) and converting both into text records.
#include <algorithm>
#include <array>

#include "node/addressed_read.h"
#include "node/log_record.h"
#include "node/node_call.h"

namespace cynor::node {
namespace {

constexpr std::size_t kPollingReplyBufferSize = 280;
// Polling reply: entry count at offset 10, entries from 11; the length byte must be 8 or more.
constexpr std::size_t kPollingCountOffset = 10;
constexpr std::size_t kPollingEntriesOffset = 11;
constexpr std::uint8_t kMinPollingLengthByte = 8;
// One count byte announces at most this many records.
constexpr std::size_t kMaxPolledRecords = 255;

constexpr AddressedRead kLogRead{.command = 16, .capacity = 720};
// The host's log buffer: a full 720-byte reply less its 16 framing bytes.
constexpr std::size_t kLogOutSize = 704;
// A log read under one compressed entry carries too little to convert.
constexpr std::size_t kMinLogBytes = 12;
constexpr std::size_t kWorkBufferSize = 800;
constexpr std::size_t kCarryOutSize = 18;
constexpr std::size_t kCarryOutZeroed = 4;
constexpr std::size_t kMaxCompressedRecords = 59;
constexpr std::size_t kMaxUncompressedRecords = 38;

std::size_t maxStoredRecords(CardMode mode) {
    return mode == CardMode::Compressed ? kMaxCompressedRecords : kMaxUncompressedRecords;
}

// The polling reply's entries, up to its CRC.
ConstBytes polledEntries(ConstBytes reply) {
    if (reply.size() <= kPollingEntriesOffset + kReplyTrailerSize) {
        return {};
    }
    return reply.subspan(kPollingEntriesOffset,
                         reply.size() - kPollingEntriesOffset - kReplyTrailerSize);
}

struct CarryOut {
    Bytes bytes;  // the host's buffer, kCarryOutSize bytes
    IntOutput length;
};

int pollLog(const Target& target, std::uint8_t command, std::span<CYNORTextLogRecord> records,
            CardMode mode, IntOutput count) {
    ReplyBuffer<kPollingReplyBufferSize> reply{};
    int replyLength = 0;  // the polling default capacity
    const int result = pollCommand(target, command, reply, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    const ByteReader reader(reply);
    if (reader.u8(kReplyLengthByteOffset) < kMinPollingLengthByte) {
        return CYNOR_E_REPLY_DATA_SHORT;
    }
    // An entry count that promises more than the reply carries gets the entries it does carry.
    const ConstBytes received = std::span(reply).first(static_cast<std::size_t>(replyLength));
    const std::size_t decoded = decodePolledEntries(
        polledEntries(received), reader.u8(kPollingCountOffset), mode, target.node,
        records.first(std::min(records.size(), kMaxPolledRecords)));
    count.set(static_cast<int>(decoded));
    return CYNOR_OK;
}

int readLogRecords(const Target& target, int address, std::span<CYNORTextLogRecord> records,
                   CardMode mode, ConstBytes carryIn, CarryOut carryOut, IntOutput count) {
    const std::size_t stride = entryStride(mode);
    if (carryIn.size() >= stride) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    std::array<std::uint8_t, kWorkBufferSize> work{};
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

}  // namespace
}  // namespace cynor::node

using cynor::node::CardMode;
using cynor::IntOutput;
using cynor::node::makeTarget;

namespace {

int pollingExport(int handle, int node, int command, CYNORTextLogRecord* records, int* count,
                  CardMode mode, unsigned int timeoutMs) {
    if (records == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return cynor::node::pollLog(
        makeTarget(handle, node, timeoutMs), static_cast<std::uint8_t>(command & 0xFF),
        std::span(records, cynor::node::kMaxPolledRecords), mode, IntOutput(count));
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL qelPolling(int handle, int node, int command, CYNORTextLogRecord* records,
                                    int* count, int compress, unsigned int timeoutMs) noexcept {
    return pollingExport(handle, node, command, records, count, cynor::node::cardModeOf(compress),
                         timeoutMs);
}

CYNOR_API int CYNOR_CALL qelPollingCompress(int handle, int node, int command,
                                            CYNORTextLogRecord* records, int* count,
                                            unsigned int timeoutMs) noexcept {
    return pollingExport(handle, node, command, records, count, CardMode::Compressed, timeoutMs);
}

CYNOR_API int CYNOR_CALL qelPollingUnCompress(int handle, int node, int command,
                                              CYNORTextLogRecord* records, int* count,
                                              unsigned int timeoutMs) noexcept {
    return pollingExport(handle, node, command, records, count, CardMode::Uncompressed, timeoutMs);
}

CYNOR_API int CYNOR_CALL qelGetLogData(int handle, int node, unsigned char* out, int* outLength,
                                       int address, int /*reserved*/, unsigned int timeoutMs) noexcept {
    if (out == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    int length = 0;
    const int result =
        cynor::node::readAddressed(makeTarget(handle, node, timeoutMs), cynor::node::kLogRead,
                                   address, cynor::Bytes(out, cynor::node::kLogOutSize), length);
    IntOutput(outLength).set(length);
    return result;
}

CYNOR_API int CYNOR_CALL qelGetLogRecordCall(int handle, int node, int address,
                                             CYNORTextLogRecord* records, int* count, int compress,
                                             const unsigned char* carryIn, int carryInLength,
                                             unsigned char* carryOut, int* carryOutLength,
                                             unsigned int timeoutMs) noexcept {
    if (records == nullptr || carryOut == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::ConstBytes carried;
    if (const int refused = cynor::viewInput(carryIn, carryInLength, carried);
        refused != CYNOR_OK) {
        return refused;
    }
    const CardMode mode = cynor::node::cardModeOf(compress);
    return cynor::node::readLogRecords(
        makeTarget(handle, node, timeoutMs), address,
        std::span(records, cynor::node::maxStoredRecords(mode)), mode, carried,
        {cynor::Bytes(carryOut, cynor::node::kCarryOutSize), IntOutput(carryOutLength)},
        IntOutput(count));
}

CYNOR_API int CYNOR_CALL qelGetLogRecord(int handle, int node, int address,
                                         CYNORTextLogRecord* records, int* count, int compress,
                                         unsigned int timeoutMs) noexcept {
    if (records == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    std::array<std::uint8_t, cynor::node::kCarryOutSize> discarded{};
    const CardMode mode = cynor::node::cardModeOf(compress);
    return cynor::node::readLogRecords(makeTarget(handle, node, timeoutMs), address,
                                       std::span(records, cynor::node::maxStoredRecords(mode)),
                                       mode, {}, {discarded, IntOutput()}, IntOutput(count));
}

}  // extern "C"
