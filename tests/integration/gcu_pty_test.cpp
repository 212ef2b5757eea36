// A subset of the GCU-addressed commands over a pseudo-terminal mapped as a serial port.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cynor.h"
#include "support/bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

// Writes a clock, a user record and a table through the library, then reads each back and compares
// the result byte for byte. The tests share their bodies' style with the other GCU tests, but the
// transport() override makes the fixture connect over a pseudo-terminal. In each test the write
// must succeed before the read means anything.
class GcuPty : public GcuExports {
protected:
    Transport transport() const override { return Transport::Pty; }
};

TEST_F(GcuPty, ClockRoundTrip) {
    ASSERT_EQ(vqQEL412WriteTime(handle(), "202612224", "173059", nullptr, kTimeoutMs), CYNOR_OK);
    // The date comes back as ten characters, the nine written plus a trailing space, so it needs
    // eleven bytes with the terminator. The time fills its seven exactly.
    char date[12] = {};
    char time[7] = {};
    ASSERT_EQ(vqQEL412ReadTime(handle(), date, time, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "202612224 ");
    EXPECT_STREQ(time, "173059");
}

TEST_F(GcuPty, UserUploadAndQuery) {
    const CYNORUserInputRecord user = userRecord("77", 0x01, 0x00, "EVE");
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 8, 8, 1, &user, nullptr, kTimeoutMs),
              CYNOR_OK);
    std::array<std::uint8_t, 255> out{};
    int outLength = 0;
    const std::uint8_t key[] = {'7', '7'};
    ASSERT_EQ(
        vqQEL412QueryUserRecord(handle(), 2, key, out.data(), &outLength, nullptr, kTimeoutMs),
        CYNOR_OK);
    // 18 = 8 bytes of zero-padded key, 2 single bytes, 8 bytes of space-padded name.
    ASSERT_EQ(outLength, 18);
    EXPECT_EQ(
        Bytes(out.begin(), out.begin() + 18),
        (Bytes{'7', '7', 0, 0, 0, 0, 0, 0, 0x01, 0x00, 'E', 'V', 'E', ' ', ' ', ' ', ' ', ' '}));
}

TEST_F(GcuPty, TableWriteInTwoPiecesAndReadBack) {
    const Bytes data = counting(256, 0x30);
    ASSERT_EQ(vqQEL412WriteTable(handle(), 3, data.data(), 256, nullptr, kTimeoutMs), CYNOR_OK);
    // Counted before the read, which would add a request of its own. 256 bytes go out as 244 + 12.
    EXPECT_EQ(requests().size(), 2u);
    std::array<std::uint8_t, 265> read{};
    int length = 0;
    ASSERT_EQ(vqQEL412ReadTable(handle(), 3, read.data(), &length, nullptr, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(length, 256);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 256), data);
}

}  // namespace
}  // namespace cynor::test
