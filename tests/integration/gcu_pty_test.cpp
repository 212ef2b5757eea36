// A subset of the GCU-addressed commands over a pseudo-terminal mapped as a serial port.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "gcu_fixture.h"

namespace cynor::gcutest {
namespace {

constexpr int kComNumber = 7;

class GcuPty : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = sim_.openPty(Family::Gcu);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(CYNORMapSerialPort(kComNumber, path.c_str()), CYNOR_OK);
        ASSERT_EQ(vqOpenChannel(&handle_, ("COM" + std::to_string(kComNumber)).c_str(), 115200),
                  CYNOR_OK);
    }
    void TearDown() override {
        if (handle_ != 0) vqCloseChannel(handle_);
    }

    sim::Simulator sim_;
    int handle_ = 0;
};

TEST_F(GcuPty, ClockRoundTrip) {
    ASSERT_EQ(vqQEL412WriteTime(handle_, "202612224", "173059", nullptr, kTimeoutMs), CYNOR_OK);
    char date[12] = {};
    char time[7] = {};
    ASSERT_EQ(vqQEL412ReadTime(handle_, date, time, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "202612224 ");
    EXPECT_STREQ(time, "173059");
}

TEST_F(GcuPty, UserUploadAndQuery) {
    CYNORUserInputRecord user{};
    std::strcpy(user.Id, "77");
    user.UserValue[0] = 0x01;
    std::strcpy(user.Name, "EVE");
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle_, 8, 8, 1, &user, nullptr, kTimeoutMs),
              CYNOR_OK);
    std::array<std::uint8_t, 255> out{};
    int outLength = 0;
    const std::uint8_t key[] = {'7', '7'};
    ASSERT_EQ(vqQEL412QueryUserRecord(handle_, 2, key, out.data(), &outLength, nullptr, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(outLength, 18);
    EXPECT_EQ(
        Bytes(out.begin(), out.begin() + 18),
        (Bytes{'7', '7', 0, 0, 0, 0, 0, 0, 0x01, 0x00, 'E', 'V', 'E', ' ', ' ', ' ', ' ', ' '}));
}

TEST_F(GcuPty, TableWriteInTwoPiecesAndReadBack) {
    const Bytes data = counting(256, 0x30);
    ASSERT_EQ(vqQEL412WriteTable(handle_, 3, data.data(), 256, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(sim_.receivedRequests().size(), 2u);
    std::array<std::uint8_t, 265> read{};
    int length = 0;
    ASSERT_EQ(vqQEL412ReadTable(handle_, 3, read.data(), &length, nullptr, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(length, 256);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 256), data);
}

}  // namespace
}  // namespace cynor::gcutest
