// A subset of the node-addressed commands over a pseudo-terminal mapped as a serial port.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cynor.h"
#include "support/bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

// The inherited handle() and terminal() work as in the TCP tests; transport() is all that differs,
// so these tests check that the exports behave alike over a serial line.
class NodePty : public NodeExports {
protected:
    Transport transport() const override { return Transport::Pty; }
};

TEST_F(NodePty, ClockRoundTrip) {
    // Starts from a different date, so the values read back below can only come from the set
    // command. A fixed clock does not move on between the two calls.
    terminal().setClock({0x25, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00}, sim::NodeClock::Mode::Fixed);
    ASSERT_EQ(qelSetDateTime(handle(), kNode, "202403155", "134509", kTimeoutMs), CYNOR_OK);
    // Nine date digits, the last one the weekday, and six time digits, each with room for the
    // terminator that EXPECT_STREQ needs.
    char date[10] = {};
    char time[7] = {};
    ASSERT_EQ(qelGetDateTime(handle(), kNode, date, time, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "202403155");
    EXPECT_STREQ(time, "134509");
}

TEST_F(NodePty, VersionFromMemory) {
    terminal().setMemory(0, {0x00, 0x41, 0, 0, 0, 0, 0, 0x42, 0x02, 0x05});
    std::array<char, 10> version{};
    ASSERT_EQ(qelGetVersion(handle(), kNode, version.data(), 0), CYNOR_OK);
    // The text fills all ten characters, so the string is built from pointer and length instead of
    // relying on a terminator. The bytes 0x41 and 0x42 appear in it as A and B.
    EXPECT_EQ(std::string(version.data(), version.size()), "QEL4A0 B25");
}

TEST_F(NodePty, CardAddedShowsInAFullCardMemoryReply) {
    ASSERT_EQ(qelAddZCard(handle(), kNode, "12345", 5, kTimeoutMs), CYNOR_OK);
    std::array<std::uint8_t, 304> out{};
    int outLength = -1;
    ASSERT_EQ(qelGetCardData(handle(), kNode, out.data(), &outLength, 0, 0, kTimeoutMs), CYNOR_OK);
    // A page is 19 card slots of 16 bytes.
    ASSERT_EQ(outLength, 304);
    EXPECT_EQ(Bytes(out.begin(), out.end()), terminal().cardMemoryPage(0));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x12, 0x34, 0x5F, 0xFF}));
}

TEST_F(NodePty, PolledAndStoredEntriesAgree) {
    for (unsigned i = 0; i < 25; ++i) {
        ASSERT_TRUE(terminal().recordTransaction(0x05, kMarch15 + i, {0x12, 0x34, 0x5F}));
    }
    std::array<CYNORTextLogRecord, 255> polled{};
    int count = -1;
    // Polling does not remove entries from the stored log, so the reads below still find all 25.
    ASSERT_EQ(qelPollingCompress(handle(), kNode, 0x21, polled.data(), &count, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 25);

    // 25 entries of 12 bytes: 21 whole in the first page, the 22nd cut across into the second.
    std::array<CYNORTextLogRecord, 59> stored{};
    std::array<std::uint8_t, 18> carry{};
    int carryLength = 0;
    ASSERT_EQ(qelGetLogRecordCall(handle(), kNode, 0, stored.data(), &count, 1, nullptr, 0,
                                  carry.data(), &carryLength, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 21);
    ASSERT_EQ(carryLength, 4);
    // Writes behind the 21 records already there. The 4 carried bytes and the 256 new ones hold
    // the remaining 4 entries.
    ASSERT_EQ(qelGetLogRecordCall(handle(), kNode, 1, stored.data() + 21, &count, 1, carry.data(),
                                  carryLength, carry.data(), &carryLength, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 4);
    for (std::size_t i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        // Both arrays start zeroed, so bytes that neither export writes compare equal.
        EXPECT_EQ(bytesOf(&stored[i], sizeof stored[i]), bytesOf(&polled[i], sizeof polled[i]));
    }
    EXPECT_EQ(std::string(stored[24].DateTime), "2024/03/15 13:45:33");
}

}  // namespace
}  // namespace cynor::test
