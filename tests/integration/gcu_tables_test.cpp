// Table reads and writes against the simulated terminal's table memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "cynor.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

// Checks table reads and writes at both ends: the bytes of each request, and the caller's buffer
// or the terminal's table memory afterwards. Read tests fill the buffer with a sentinel
// beforehand, so that bytes the library did not touch can be told from those it wrote. Write tests
// pass the recorded requests to expectPieces, which matches them in order against the expected
// headers and consecutive slices of the data. Loops over cases clear the recorded requests first,
// since the checks count them.
constexpr std::uint8_t kSentinel = 0xEE;
constexpr std::uint8_t kWrite = 9;
constexpr std::uint8_t kRead = 10;

using GcuTables = GcuExports;
using TableCall = int (*)(int, int, unsigned char*, int*, int*, unsigned int);

// The request of every type and bank is the unit table's (gcu_table_layout_test); over the wire
// go a short reply of the plain bank, a long reply of the Ex bank, and a type that names no
// table, which is still sent.
TEST_F(GcuTables, ReadRequestPerTypeAndBank) {
    // 1024 bytes reach the end of the furthest read, 768 + 256. The pattern repeats every 256
    // bytes, so it is the request comparison that tells offset 768 from offset 0.
    terminal().setTableMemory(0, counting(1024));
    struct Case {
        TableCall call;
        int type;
        // Two bytes of offset, then two of length, both low byte first: 0x00, 0x03, 0x00, 0x01
        // asks for 256 bytes at 768.
        Bytes request;
        std::size_t offset;
        int length;
    };
    const Case cases[] = {
        {vqQEL412ReadTable, 1, {0x00, 0x00, 0xA0, 0x00}, 0, 160},
        {vqQEL412ReadTableEx, 3, {0x00, 0x03, 0x00, 0x01}, 768, 256},
        {vqQEL412ReadTable, 4, {0x00, 0x00, 0x00, 0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim().clearReceived();
        std::array<std::uint8_t, 266> data;
        data.fill(kSentinel);
        // Starts at a value no successful read gives, so the 0 expected for type 4 must have been
        // written by the call.
        int length = -1;
        ASSERT_EQ(c.call(handle(), c.type, data.data(), &length, nullptr, kTimeoutMs), CYNOR_OK);
        const Request request = onlyRequest();
        EXPECT_EQ(request.command, kRead);
        EXPECT_EQ(request.payload, c.request);
        // Type 3 comes as a long reply of 271 bytes, type 1 in the short form.
        ASSERT_EQ(length, c.length);
        // A read with no data still zeroes the first four bytes, so the untouched part starts at 4
        // when length is 0, and at length in the other cases.
        const auto copied = data.begin() + std::max(length, 4);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + length),
                  terminal().tableMemory(c.offset, c.length));
        EXPECT_TRUE(std::all_of(copied, data.end(), [](auto b) { return b == kSentinel; }));
    }
}

TEST_F(GcuTables, AReplyWithoutDataZeroesTheFirstFourBytes) {
    scriptReply(kRead, shortReply(sim::kGcuSet, 0, 0, {}));
    std::array<std::uint8_t, 265> data;
    data.fill(kSentinel);
    int length = -1;
    ASSERT_EQ(vqQEL412ReadTable(handle(), 1, data.data(), &length, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(length, 0);
    // The fifth byte keeps the sentinel, which shows that the zeroing stops after four.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 5), (Bytes{0, 0, 0, 0, kSentinel}));
}

TEST_F(GcuTables, StatusOneLeavesTheOutputsUnwritten) {
    failNextWithDetail(kRead, 0x4321);
    std::array<std::uint8_t, 265> data;
    data.fill(kSentinel);
    int length = -1;
    int detail = 0;
    EXPECT_EQ(vqQEL412ReadTableEx(handle(), 2, data.data(), &length, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x4321);
    // On status 1 only the detail is stored. A caller's length and buffer keep their earlier
    // contents, so the return code has to be looked at before either is used.
    EXPECT_EQ(length, -1);
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](auto b) { return b == kSentinel; }));
}

struct Piece {
    Bytes header;  // offset and length field
    std::size_t dataBytes;
};

// The piece sizes may not add up to more than data holds, because the comparison reads from data
// at the running total without checking its end.
void expectPieces(const std::vector<Request>& requests, const std::vector<Piece>& pieces,
                  const Bytes& data) {
    ASSERT_EQ(requests.size(), pieces.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Bytes& payload = requests[i].payload;
        EXPECT_EQ(requests[i].command, kWrite);
        // Four header bytes plus the data. This has to hold before the header and data ranges
        // below are formed.
        ASSERT_EQ(payload.size(), pieces[i].dataBytes + 4);
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), pieces[i].header);
        EXPECT_TRUE(std::equal(payload.begin() + 4, payload.end(),
                               data.begin() + static_cast<std::ptrdiff_t>(done)));
        done += pieces[i].dataBytes;
    }
}

TEST_F(GcuTables, PlainWritesSplitAfter244Bytes) {
    struct Case {
        int type;
        std::size_t length;
        std::vector<Piece> pieces;
    };
    // Plain type 2 starts at offset 256, so its second piece is at 256 + 244 = 500 = 0x01F4. The
    // 600-byte write to type 1 runs on past offset 256, where type 2 begins: the length is not cut
    // to the table. Its second piece carries all the remaining 356 (0x0164) bytes.
    const Case cases[] = {
        {2, 244, {{{0x00, 0x01, 0xF4, 0x00}, 244}}},
        {2, 245, {{{0x00, 0x01, 0xF4, 0x00}, 244}, {{0xF4, 0x01, 0x01, 0x00}, 1}}},
        {1, 600, {{{0x00, 0x00, 0xF4, 0x00}, 244}, {{0xF4, 0x00, 0x64, 0x01}, 356}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        sim().clearReceived();
        // Both type 2 cases write to offset 256, so their patterns start at different values to
        // show that the second write replaced the first.
        const Bytes data = counting(c.length, static_cast<std::uint8_t>(c.length));
        ASSERT_EQ(vqQEL412WriteTable(handle(), c.type, data.data(), static_cast<int>(c.length),
                                     nullptr, kTimeoutMs),
                  CYNOR_OK);
        expectPieces(requests(), c.pieces, data);
        const std::size_t offset = c.type == 2 ? 256 : 0;
        EXPECT_EQ(terminal().tableMemory(offset, c.length), data);
    }
}

TEST_F(GcuTables, ExWritesGoInOneRequest) {
    const Bytes data = counting(256, 0x21);
    ASSERT_EQ(vqQEL412WriteTableEx(handle(), 1, data.data(), 256, nullptr, kTimeoutMs), CYNOR_OK);
    // In the Ex bank type 1 lies at offset 256, where the plain bank has type 2. The same 256
    // bytes in a plain write would be split after 244.
    expectPieces(requests(), {{{0x00, 0x01, 0x00, 0x01}, 256}}, data);
    EXPECT_EQ(terminal().tableMemory(256, 256), data);
}

TEST_F(GcuTables, AFailedFirstPieceEndsTheWrite) {
    failNextWithDetail(kWrite, 0x0042);
    const Bytes data = counting(300);
    int detail = 0;
    EXPECT_EQ(vqQEL412WriteTable(handle(), 3, data.data(), 300, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x0042);
    // 300 bytes would need pieces of 244 and 56. The second is not sent once the first has failed.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(GcuTables, AnExWriteOf8000BytesGoesInOneRequest) {
    // Any length up to what one exchange carries goes in one request.
    const Bytes data = counting(8000, 0x07);
    ASSERT_EQ(vqQEL412WriteTableEx(handle(), 3, data.data(), 8000, nullptr, kTimeoutMs), CYNOR_OK);
    // The offset is 0x0300 = 768 and the length 0x1F40 = 8000, so the length field uses both its
    // bytes.
    expectPieces(requests(), {{{0x00, 0x03, 0x40, 0x1F}, 8000}}, data);
}

}  // namespace
}  // namespace cynor::test
