#include "gcu/tables.h"

#include <algorithm>
#include <array>

#include "cynor.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kWriteTableCommand = 9;
constexpr std::uint8_t kReadTableCommand = 10;

// Reads receive at most kTableReadCapacity bytes; write acknowledgements at most 27.
constexpr std::size_t kReadBuffer = kTableReadCapacity + 1;
// Acknowledgement bytes are received but not looked at; only the exchange's result counts.
constexpr int kAckCapacity = 27;
constexpr std::size_t kAckBuffer = kAckCapacity + 1;
// Bytes of data zeroed before a read's data are copied.
constexpr std::size_t kZeroedLead = 4;

struct TableRow {
    TableSection plain;
    TableSection ex;
};
// Each pair is offset and length. The Ex offset is the plain one plus 256 with the same length, so
// type 1 Ex and type 2 plain both start at 256.
constexpr std::array<TableRow, 3> kTables{{
    {{0, 160}, {256, 160}},
    {{256, 128}, {512, 128}},
    {{512, 256}, {768, 256}},
}};

bool fitsOneExchange(std::size_t dataBytes) {
    return dataBytes + kTableRequestHeader <= kMaxSetPayload;
}

int sendWrite(const Call& call, std::uint16_t offset, ConstBytes data) {
    std::array<std::uint8_t, kAckBuffer> reply{};
    int replyLength = 0;
    return runSet(call, kWriteTableCommand, tableWriteRequest(offset, data), reply, kAckCapacity,
                  replyLength);
}

}  // namespace

// Another type is not reported as an error: a read then asks for 0 bytes at offset 0, and a write
// goes to offset 0, where plain table 1 starts.
TableSection tableSection(TableBank bank, int tableType) {
    if (tableType < 1 || tableType > static_cast<int>(kTables.size())) {
        return {};
    }
    const TableRow& row = kTables[static_cast<std::size_t>(tableType - 1)];
    return bank == TableBank::Plain ? row.plain : row.ex;
}

std::vector<std::uint8_t> tableReadRequest(const TableSection& section) {
    std::vector<std::uint8_t> request(kTableRequestHeader);
    ByteWriter writer(request);
    writer.putLe16(section.offset);
    writer.putLe16(section.length);
    return request;
}

std::vector<std::uint8_t> tableWriteRequest(std::uint16_t offset, ConstBytes data) {
    std::vector<std::uint8_t> request(kTableRequestHeader + data.size());
    ByteWriter writer(request);
    writer.putLe16(offset);
    writer.putLe16(static_cast<std::uint16_t>(data.size()));
    writer.put(data);
    return request;
}

ConstBytes tableReplyData(ConstBytes reply, int replyLength) {
    // The form follows from the received length. A full 160-byte table arrives in 10 + 160 + 3 =
    // 173 bytes, the short form; 256 bytes exceed what a count byte can announce and arrive in
    // 271, the long form. From 256 up, the subtraction below cannot wrap.
    if (replyLength < static_cast<int>(kLongReplyMinimum)) {
        return shortReplyData(reply, replyLength);
    }
    return ByteReader(reply).slice(kLongReplyDataOffset,
                                   static_cast<std::size_t>(replyLength) - kLongReplyFrameBytes);
}

int readTable(const Call& call, TableBank bank, int tableType, TableOutput out,
              IntOutput dataLength) {
    std::array<std::uint8_t, kReadBuffer> reply{};
    int replyLength = 0;
    const int result =
        runSetForData(call, kReadTableCommand, tableReadRequest(tableSection(bank, tableType)),
                      reply, static_cast<int>(kTableReadCapacity), replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    std::fill_n(out.begin(), kZeroedLead, std::uint8_t{0});
    dataLength.set(static_cast<int>(copyBounded(out, tableReplyData(reply, replyLength))));
    return CYNOR_OK;
}

int writeTable(const Call& call, TableBank bank, int tableType, ConstBytes data) {
    const std::uint16_t offset = tableSection(bank, tableType).offset;
    // For example, 256 bytes for plain table 3 go as 244 bytes at 512 and 12 at 756; the same
    // block for the Ex bank goes whole to 768.
    const bool split = bank == TableBank::Plain && data.size() > kTablePieceSize;
    if (!split) {
        return fitsOneExchange(data.size()) ? sendWrite(call, offset, data)
                                            : CYNOR_E_PAYLOAD_TOO_LONG;
    }
    const ConstBytes rest = data.subspan(kTablePieceSize);
    // Checked before the first piece goes out, so that a refused write changes nothing. This also
    // keeps the length field within 16 bits.
    if (!fitsOneExchange(rest.size())) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    const int result = sendWrite(call, offset, data.first(kTablePieceSize));
    if (result != CYNOR_OK) {
        return result;
    }
    return sendWrite(call, static_cast<std::uint16_t>(offset + kTablePieceSize), rest);
}

}  // namespace cynor::gcu
