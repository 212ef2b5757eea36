// SRAM writes against the simulated terminal: one chunk up to 244 bytes, two beyond.
#include <gtest/gtest.h>

#include "cynor.h"
#include "support/bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

using GcuSram = GcuExports;

// Checks how an SRAM write is cut into requests and what then lies in the terminal's memory. Each
// test issues one write or a series of them, and expectChunks compares the recorded requests with
// a list of expected chunks, walking through the source data as it goes. Failure tests count
// requests instead, to show where a write stopped. The recorded requests accumulate in the
// simulator, so a test that loops over cases has to clear them before each write.
struct Chunk {
    Bytes address;  // bytes 1-4 of the chunk payload
    std::size_t count;
};

// Each chunk request: command 37, sub-code 2, address, count, the data.
void expectChunks(const std::vector<Request>& requests, const std::vector<Chunk>& chunks,
                  const Bytes& data) {
    // The sizes must match before the loop indexes requests by chunk number. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(requests.size(), chunks.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Bytes& payload = requests[i].payload;
        EXPECT_EQ(requests[i].command, 37);
        // Seven bytes precede the data: 1 sub-code, 4 address, 2 count. Asserted first because the
        // iterators below would otherwise run past a short payload.
        ASSERT_EQ(payload.size(), chunks[i].count + 7);
        EXPECT_EQ(payload[0], 0x02);
        EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 5), chunks[i].address);
        // The count is sent low byte first: 356 is 0x0164, so 0x64 then 0x01.
        EXPECT_EQ(payload[5] | (payload[6] << 8), static_cast<int>(chunks[i].count));
        EXPECT_EQ(Bytes(payload.begin() + 7, payload.end()),
                  Bytes(data.begin() + static_cast<std::ptrdiff_t>(done),
                        data.begin() + static_cast<std::ptrdiff_t>(done + chunks[i].count)));
        done += chunks[i].count;
    }
}

TEST_F(GcuSram, UpTo244BytesIsOneExchange) {
    const Bytes data = counting(244, 1);
    ASSERT_EQ(vqQEL412WriteSRAM(handle(), 0x0100, data.data(), 244, nullptr, kTimeoutMs), CYNOR_OK);
    expectChunks(requests(), {{{0x00, 0x01, 0x00, 0x00}, 244}}, data);
    EXPECT_EQ(terminal().sram(0x0100, 244), data);
}

TEST_F(GcuSram, TheSecondChunkTakesTheRestInOne) {
    struct Case {
        std::size_t length;
        std::vector<Chunk> chunks;
    };
    // The second address is the start plus 244: 0x2000 + 0xF4 = 0x20F4, sent low byte first. With
    // 600 bytes the second chunk holds 600 - 244 = 356, so the 244 limit applies to the first
    // chunk alone.
    const Case cases[] = {
        {245, {{{0x00, 0x20, 0x00, 0x00}, 244}, {{0xF4, 0x20, 0x00, 0x00}, 1}}},
        {600, {{{0x00, 0x20, 0x00, 0x00}, 244}, {{0xF4, 0x20, 0x00, 0x00}, 356}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        sim().clearReceived();
        // The start value differs per case (245, then 600 mod 256 = 88), so bytes left in the same
        // memory by the previous case cannot pass for the new ones.
        const Bytes data = counting(c.length, static_cast<std::uint8_t>(c.length));
        ASSERT_EQ(vqQEL412WriteSRAM(handle(), 0x2000, data.data(), static_cast<int>(c.length),
                                    nullptr, kTimeoutMs),
                  CYNOR_OK);
        expectChunks(requests(), c.chunks, data);
        EXPECT_EQ(terminal().sram(0x2000, c.length), data);
    }
}

TEST_F(GcuSram, OnlyTheLow16AddressBitsAreUsedAndTheSecondAddressCountsOn) {
    const Bytes data = counting(300, 0x80);
    ASSERT_EQ(vqQEL412WriteSRAM(handle(), 0x1FFF0, data.data(), 300, nullptr, kTimeoutMs),
              CYNOR_OK);
    // 0x1FFF0 is cut to 0xFFF0 for the first chunk. The second is 0xFFF0 + 0xF4 = 0x100E4, which
    // keeps its carry into the third byte instead of wrapping to 0x00E4.
    expectChunks(requests(), {{{0xF0, 0xFF, 0x00, 0x00}, 244}, {{0xE4, 0x00, 0x01, 0x00}, 56}},
                 data);
}

TEST_F(GcuSram, AFailedFirstChunkEndsTheWrite) {
    failNextWithDetail(37, 0x0BAD);
    const Bytes data = counting(400);
    int detail = 0;
    EXPECT_EQ(vqQEL412WriteSRAM(handle(), 0, data.data(), 400, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x0BAD);
    // 400 bytes would take two requests, so a count of one shows that the second chunk was not
    // sent after the failure.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(GcuSram, AWriteWhoseSecondChunkCannotBeSentSendsNothing) {
    // The second chunk's payload would be 65535 bytes, one more than an exchange carries.
    const Bytes data(244 + 65528, 0x5A);
    EXPECT_EQ(vqQEL412WriteSRAM(handle(), 0, data.data(), static_cast<int>(data.size()), nullptr,
                                kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    // The first chunk alone would fit, so an empty list shows that the length is checked before
    // anything goes out and no partial write is left behind.
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace cynor::test
