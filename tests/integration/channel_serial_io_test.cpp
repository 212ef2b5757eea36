// Serial reads and writes against the master side of a pseudo-terminal: the port's completion
// rule, the zero-byte retries and where the NUL goes, a line that hangs up, and writes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "support/peers.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

constexpr unsigned char kUntouched = 0xEE;
// An empty one-byte read completes after 1000 ms + 50 ms.
constexpr long long kEmptyOneByteReadMs = 1050;
constexpr long long kRetryPauseMs = 100;

class ChannelSerialIo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.ready());
        handle_ = openChannel(pty_.comName(), 9600);
        ASSERT_GT(handle_, 0);
    }
    void TearDown() override {
        if (handle_ > 0) {
            CYNORCloseChannel(handle_);
        }
    }
    void sendLater(int delayMs, const std::string& text) {
        writer_ = std::thread([this, delayMs, text] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            pty_.master().write(textBytes(text));
        });
    }
    void joinWriter() {
        if (writer_.joinable()) {
            writer_.join();
        }
    }
    ~ChannelSerialIo() override { joinWriter(); }

    Pty pty_{12};
    int handle_ = -1;
    std::thread writer_;
};

TEST_F(ChannelSerialIo, PiecesCloserThanTheIntervalArriveAsOneRead) {
    writer_ = std::thread([this] {
        for (const char* piece : {"ab", "cd", "ef"}) {
            pty_.master().write(textBytes(piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    std::vector<unsigned char> buffer(64, kUntouched);
    int length = 32;
    ASSERT_EQ(CYNORReadData(handle_, buffer.data(), &length, 3000), CYNOR_OK);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), "abcdef");
}

TEST_F(ChannelSerialIo, PauseLongerThanTheIntervalEndsTheRead) {
    pty_.master().write(textBytes("first"));
    sendLater(300, "second");
    std::vector<unsigned char> buffer(64, kUntouched);
    int length = 32;
    ASSERT_EQ(CYNORReadData(handle_, buffer.data(), &length, 3000), CYNOR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 5), "first");
    EXPECT_EQ(length, 5);
    length = 32;
    ASSERT_EQ(CYNORReadData(handle_, buffer.data(), &length, 3000), CYNOR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), "second");
}

// The first one-byte read ends empty after 1050 ms; the byte sent at 1600 ms lands in the
// retry, which leaves no NUL after it.
TEST_F(ChannelSerialIo, ReadThatSucceedsOnlyOnARetryLeavesNoNul) {
    sendLater(1600, "Z");
    std::vector<unsigned char> buffer(8, kUntouched);
    int length = 1;
    const auto start = Clock::now();
    ASSERT_EQ(CYNORReadData(handle_, buffer.data(), &length, 5000), CYNOR_OK);
    EXPECT_GE(millisecondsSince(start), kEmptyOneByteReadMs + kRetryPauseMs);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(buffer[1], kUntouched);
}

TEST_F(ChannelSerialIo, FourEmptyAttemptsGiveNoData) {
    std::vector<unsigned char> buffer(8, kUntouched);
    int length = 1;
    const auto start = Clock::now();
    EXPECT_EQ(CYNORReadData(handle_, buffer.data(), &length, 5000), CYNOR_E_NO_DATA);
    EXPECT_GE(millisecondsSince(start), 4 * kEmptyOneByteReadMs + 3 * kRetryPauseMs);
    EXPECT_EQ(length, 1);
}

// A terminal that hung up is a line on which nothing arrives.
TEST_F(ChannelSerialIo, LineWhoseTerminalHungUpBringsNothing) {
    pty_.hangUp();
    std::vector<unsigned char> buffer(8, kUntouched);
    int length = 4;
    const auto start = Clock::now();
    EXPECT_EQ(qelReadData(handle_, buffer.data(), &length, 300), CYNOR_E_TIMEOUT);
    EXPECT_GE(millisecondsSince(start), 300);
    EXPECT_EQ(length, 0);
    length = 1;
    EXPECT_EQ(CYNORReadData(handle_, buffer.data(), &length, 5000), CYNOR_E_NO_DATA);
    EXPECT_EQ(buffer[0], kUntouched);
}

TEST_F(ChannelSerialIo, ReadTimeOutBeforeTheLineCompletes) {
    std::vector<unsigned char> buffer(8, kUntouched);
    int length = 4;
    const auto start = Clock::now();
    EXPECT_EQ(CYNORReadData(handle_, buffer.data(), &length, 200), CYNOR_E_TIMEOUT);
    EXPECT_GE(millisecondsSince(start), 200);
    EXPECT_EQ(length, 4);
}

TEST_F(ChannelSerialIo, WriteReachesTheTerminal) {
    const std::string text = "request frame";
    int written = -1;
    ASSERT_EQ(qelWriteData(handle_, reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()), &written, 0),
              CYNOR_OK);
    EXPECT_EQ(written, static_cast<int>(text.size()));
    EXPECT_EQ(pty_.master().readAtLeast(text.size()), textBytes(text));
}

// Writes to a line whose terminal hung up cannot start; they are retried every 100 ms until
// the 3000 ms write time is nearly spent.
TEST_F(ChannelSerialIo, WriteOnALineWhoseTerminalHungUpFails) {
    pty_.hangUp();
    const unsigned char bytes[] = {1, 2, 3};
    int written = -1;
    const auto start = Clock::now();
    EXPECT_EQ(CYNORWriteData(handle_, bytes, 3, &written, 0), CYNOR_E_IO_FAILED);
    EXPECT_GE(millisecondsSince(start), 2900);
    EXPECT_EQ(written, -1);
}

// The terminal reads nothing: the first pass ends after 1000 ms with what fitted into the
// line, the next one with no byte at all.
TEST_F(ChannelSerialIo, WriteThatTheTerminalNeverTakesEndsWithNoData) {
    const std::vector<unsigned char> bytes(4 * 1024 * 1024, 0x5A);
    int written = -1;
    const auto start = Clock::now();
    EXPECT_EQ(CYNORWriteData(handle_, bytes.data(), static_cast<int>(bytes.size()), &written, 0),
              CYNOR_E_NO_DATA);
    EXPECT_GE(millisecondsSince(start), 2000);
    EXPECT_EQ(written, -1);
}

// A serial write pass that sends no byte is 2225.
TEST_F(ChannelSerialIo, EmptyWriteSendsNothing) {
    const unsigned char byte = 0;
    int written = -1;
    EXPECT_EQ(CYNORWriteData(handle_, &byte, 0, &written, 0), CYNOR_E_NO_DATA);
    EXPECT_EQ(written, -1);
}

}  // namespace
}  // namespace cynor::test
