// A TCP channel recovers from what a terminal does wrong: the rest of an oversized reply and
// bytes sent unasked are dropped by the next transaction's purge, and a connection the terminal
// reset fails the next write at once.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "cynor.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/peers.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Family;

constexpr std::uint8_t kCommand = 0x7E;
// The simulator's echo command: a node reply whose data area is the command byte alone.
constexpr int kEchoReplySize = 14;

int nodeRead(int handle, unsigned char* reply, int* length, unsigned timeoutMs = kTimeoutMs) {
    return qelHWReadCommand(handle, kNode, kCommand, nullptr, 0, reply, length, timeoutMs);
}

// Reads of a node reply longer than the capacity leave its rest on the connection.
TEST(TcpRecovery, TheRestOfAnOversizedNodeReplyIsDroppedByTheNextTransaction) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.scriptReply(kCommand, replyOfSize(200));
    std::array<unsigned char, 277> reply{};
    int length = 20;
    EXPECT_EQ(nodeRead(t.handle(), reply.data(), &length, 50), CYNOR_E_CRC_OR_STATUS2);
    for (int i = 0; i < 3; ++i) {
        length = 0;
        ASSERT_EQ(nodeRead(t.handle(), reply.data(), &length), CYNOR_OK) << "transaction " << i;
        EXPECT_EQ(length, kEchoReplySize);
        EXPECT_EQ(reply[10], kCommand);
    }
}

TEST(TcpRecovery, TheRestOfAnOversizedGcuReplyIsDroppedByTheNextTransaction) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    constexpr std::uint8_t kGcuCommand = 0x04;
    t.scriptReply(kGcuCommand, replyOfSize(3000));
    std::vector<unsigned char> reply(65536);
    int length = 20;
    int detail = 0;
    EXPECT_EQ(vqQEL412Set(t.handle(), kGcuCommand, nullptr, 0, reply.data(), &length, &detail,
                          kTimeoutMs),
              CYNOR_E_NO_END_BYTE);
    EXPECT_EQ(length, 20);
    char date[11] = {};
    char time[7] = {};
    EXPECT_EQ(vqQEL412ReadTime(t.handle(), date, time, &detail, kTimeoutMs), CYNOR_OK);
    length = 0;
    EXPECT_EQ(vqQEL412Set(t.handle(), kGcuCommand, nullptr, 0, reply.data(), &length, &detail,
                          kTimeoutMs),
              CYNOR_OK);
}

// The test plays the terminal: it answers every request and then sends bytes nobody asked
// for, which the next transaction must not take for its reply.
TEST(TcpRecovery, BytesSentUnaskedAreDroppedByTheNextTransaction) {
    Listener listener;
    const int handle = openTcp(listener);
    ASSERT_GT(handle, 0);
    Stream terminal = listener.accept();
    ASSERT_TRUE(terminal.valid());
    for (int i = 0; i < 3; ++i) {
        std::array<unsigned char, 277> reply{};
        int length = 0;
        auto call =
            std::async(std::launch::async, [&] { return nodeRead(handle, reply.data(), &length); });
        const Bytes request = terminal.readReply();
        ASSERT_EQ(request.size(), 13u);
        const Bytes answer = replyOfSize(kEchoReplySize);
        ASSERT_TRUE(terminal.write(answer));
        ASSERT_EQ(call.get(), CYNOR_OK) << "transaction " << i;
        EXPECT_EQ(length, kEchoReplySize);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), answer);
        // A late copy of the reply and some noise, unasked.
        ASSERT_TRUE(terminal.write(concat({answer, Bytes(500, 0x19)})));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

// The terminal resets the connection (an abortive close): the next write fails at once with
// 1002 instead of waiting out its 3000 ms, and says why.
TEST(TcpRecovery, AResetConnectionFailsTheNextWriteAtOnce) {
    Listener listener;
    const int handle = openTcp(listener);
    ASSERT_GT(handle, 0);
    {
        Stream terminal = listener.accept();
        ASSERT_TRUE(terminal.valid());
        const linger abort{1, 0};
        ASSERT_EQ(::setsockopt(terminal.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    }
    // The reset reaches the library's end of the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const unsigned char bytes[4] = {1, 2, 3, 4};
    int written = -1;
    EXPECT_EQ(CYNORWriteData(handle, bytes, 4, &written, 0), CYNOR_E_IO_FAILED);
    EXPECT_EQ(written, -1);
    EXPECT_NE(std::strstr(CYNORLastErrorText(), "reset"), nullptr) << CYNORLastErrorText();
    // A transaction fails at its write the same way.
    std::array<unsigned char, 277> reply{};
    int length = 0;
    EXPECT_EQ(nodeRead(handle, reply.data(), &length), CYNOR_E_IO_FAILED);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

}  // namespace
}  // namespace cynor::test
