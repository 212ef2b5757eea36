// TCP channels through the DLL against the simulator on 127.0.0.1: handles, long GCU replies,
// GCU polling, terminal faults, time-outs, connection set-up outcomes and closed handles. The
// cases TCP shares with the COM port are in transports_test.cpp.
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/exchanges.h"
#include "support/listener.h"

namespace cynor::wintest {
namespace {

using cynor::test::counting;

class TcpChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        ASSERT_NE(simulatorPort(), 0) << "CYNOR_SIM_PORT is not set";
    }

    // Opens a channel to a port of 127.0.0.1, or to one of the simulators, closed at TearDown.
    int open(std::uint16_t port) {
        int handle = -1;
        EXPECT_EQ(openTcp(port, handle), CYNOR_OK);
        opened_.push_back(handle);
        return handle;
    }
    int open(Simulator simulator) {
        int handle = -1;
        EXPECT_EQ(openSimulator(Transport::Tcp, simulator, handle), CYNOR_OK);
        opened_.push_back(handle);
        return handle;
    }
    int openClean() { return open(Simulator::Clean); }
    int openFaulty() { return open(Simulator::Faults); }

    void TearDown() override {
        auto close = CYNOR_FN(CYNORCloseChannel);
        for (int handle : opened_) {
            close(handle);
        }
    }

private:
    std::vector<int> opened_;
};

// Runs first in this program: the first TCP handle after load is 257.
TEST_F(TcpChannel, HandlesStartAt257AndFreedSlotsAreReused) {
    auto open = CYNOR_FN(qelOpenChannel);
    auto close = CYNOR_FN(qelCloseChannel);
    int first = 0;
    int second = 0;
    ASSERT_EQ(open(&first, "127.0.0.1", simulatorPort()), CYNOR_OK);
    ASSERT_EQ(open(&second, "127.0.0.1", simulatorPort()), CYNOR_OK);
    EXPECT_EQ(first, 257);
    EXPECT_EQ(second, 258);

    EXPECT_EQ(close(first), CYNOR_OK);
    int again = 0;
    ASSERT_EQ(open(&again, "127.0.0.1", simulatorPort()), CYNOR_OK);
    EXPECT_EQ(again, 257);

    // Only the low 16 bits of a handle count.
    const std::uint64_t start = nowMs();
    EXPECT_EQ(close(65536 + again), CYNOR_OK);
    EXPECT_EQ(close(second), CYNOR_OK);
    EXPECT_EQ(close(second), CYNOR_E_BAD_HANDLE);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 250u) << "every close pauses 100 ms first";
}

TEST_F(TcpChannel, EveryOperationOnAClosedHandleGives1004) {
    auto close = CYNOR_FN(vqCloseChannel);
    const int handle = openClean();
    ASSERT_EQ(close(handle), CYNOR_OK);

    unsigned char buffer[300] = {};
    int length = 10;
    int written = 0;
    int detail = 0;
    EXPECT_EQ(CYNOR_FN(CYNORReadData)(handle, buffer, &length, 50), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(CYNOR_FN(qelReadData)(handle, buffer, &length, 50), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(CYNOR_FN(CYNORWriteData)(handle, buffer, 3, &written, 0), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(CYNOR_FN(qelClearBuffer)(handle), CYNOR_E_BAD_HANDLE);
    length = 276;
    EXPECT_EQ(CYNOR_FN(qelHWReadCommand)(handle, 1, 1, nullptr, 0, buffer, &length, 50),
              CYNOR_E_BAD_HANDLE);
    length = 200;
    EXPECT_EQ(CYNOR_FN(vqQEL412Set)(handle, 1, buffer, 2, buffer, &length, &detail, 50),
              CYNOR_E_BAD_HANDLE);
    for (int never : {0, 128, 255, 256, 1280}) {
        EXPECT_EQ(close(never), CYNOR_E_BAD_HANDLE) << never;
    }
}

// The short form goes over both transports in win_transports_test.
TEST_F(TcpChannel, GcuSetLongFormAndDump) {
    const int handle = openClean();
    EXPECT_EQ(CYNOR_FN(vqSetGcuID)(0x0102), 0x0102) << "returns the value it stores";

    // A reply of 256 bytes or more comes in the long form and must be read whole.
    const std::vector<std::uint8_t> longPayload = counting(300, 1);
    int result = -1;
    const auto reply = gcuSet(handle, kEchoCommand, longPayload, result);
    ASSERT_EQ(result, CYNOR_OK);
    EXPECT_EQ(reply.size(), longPayload.size() + 15);
    EXPECT_EQ(slice(reply, kGcuLongDataOffset, longPayload.size()), longPayload);
    EXPECT_EQ(reply.back(), kEndByte);

    // A dump payload that begins with the echo command comes back as the reply's data.
    const std::vector<std::uint8_t> dumpRequest = {kEchoCommand, 0, 0, 0};
    std::vector<unsigned char> block(2049, 0);
    int length = 0;
    int detail = -7;
    EXPECT_EQ(
        CYNOR_FN(vqQEL412Dump)(handle, dumpRequest.data(), 4, block.data(), &length, &detail, 1000),
        CYNOR_OK);
    EXPECT_GE(length, 12);
}

// A channel's own unit address wins over the process-wide one, and forgets itself at close.
TEST_F(TcpChannel, ChannelOptionsUnitAddress) {
    auto set = CYNOR_FN(CYNORSetChannelOption);
    auto get = CYNOR_FN(CYNORGetChannelOption);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    const int handle = openClean();
    CYNOR_FN(vqSetGcuID)(0x7777);  // no terminal answers this address
    EXPECT_EQ(set(handle, CYNOR_OPTION_UNIT_ADDRESS, 0x0102), CYNOR_OK);
    EXPECT_EQ(set(handle, CYNOR_OPTION_PACING, 2), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(set(0, CYNOR_OPTION_PACING, 1), CYNOR_E_BAD_HANDLE);
    int value = 0;
    EXPECT_EQ(get(handle, CYNOR_OPTION_UNIT_ADDRESS, &value), CYNOR_OK);
    EXPECT_EQ(value, 0x0102);
    EXPECT_EQ(get(handle, CYNOR_OPTION_GAP_MS, &value), CYNOR_OK);
    EXPECT_EQ(value, CYNOR_DEFAULT_GAP_MS);
    EXPECT_EQ(get(handle, CYNOR_OPTION_GAP_MS, nullptr), CYNOR_E_STATUS1_OR_BAD_NAME);

    int result = -1;
    const auto reply = gcuSet(handle, kEchoCommand, counting(4, 1), result);
    EXPECT_EQ(result, CYNOR_OK) << "unit 0x0102 answers";
    CYNOR_FN(vqSetGcuID)(1);
}

// With no receive buffer, Windows moves a reply straight into the posted receive, so a reply
// of kilobytes that the terminal sent at once is read whole. Wine passes the setting on to
// Linux, whose smallest receive buffer lets such a reply arrive in pieces of about 576 to
// 1152 bytes (measured), more than the set exchange's two reads collect.
TEST_F(TcpChannel, ReplyOfKilobytesIsReadWhole) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Wine keeps a minimal receive buffer where Windows keeps none";
    }
    const int handle = openClean();
    const std::vector<std::uint8_t> payload = counting(3000, 1);
    int result = -1;
    const auto reply = gcuSet(handle, kEchoCommand, payload, result);
    ASSERT_EQ(result, CYNOR_OK);
    EXPECT_EQ(slice(reply, kGcuLongDataOffset, payload.size()), payload);
}

TEST_F(TcpChannel, GcuPollingExchange) {
    if (gcuPollingPort() == 0) {
        GTEST_SKIP() << "CYNOR_SIM_GCU_PORT is not set";
    }
    const int handle = open(gcuPollingPort());
    CYNOR_FN(vqSetGcuID)(1);
    std::vector<unsigned char> reply(300, 0);
    int length = static_cast<int>(reply.size()) - 1;  // the buffer holds capacity + 1
    int detail = -7;
    EXPECT_EQ(CYNOR_FN(vqQEL412PollingCommand)(handle, 0x40, reply.data(), &length, &detail, 1000),
              CYNOR_OK);
    EXPECT_GE(length, 13);
    EXPECT_EQ(reply[0], kStartByte);
    EXPECT_EQ(detail, -7) << "written only for status 1";
}

struct FaultCase {
    const char* what;
    bool gcu;
    int command;
    int expected;
};

TEST_F(TcpChannel, TerminalFaultsGiveTheirResultCodes) {
    const int handle = openFaulty();
    CYNOR_FN(vqSetGcuID)(1);
    const FaultCase cases[] = {
        {"node reply never passes its CRC", false, kNodeWrongCrcCommand, CYNOR_E_CRC_OR_STATUS2},
        {"node status 3", false, kNodeStatus3Command, CYNOR_E_STATUS3},
        {"GCU status 1", true, kGcuStatus1Command, CYNOR_E_STATUS1_OR_BAD_NAME},
    };
    for (const auto& fault : cases) {
        int result = -1;
        if (fault.gcu) {
            gcuSet(handle, fault.command, {1, 2}, result);
        } else {
            nodeWriteEcho(handle, 1, fault.command, {1, 2}, result);
        }
        EXPECT_EQ(result, fault.expected) << fault.what;
    }
}

TEST_F(TcpChannel, RawReadWriteAndClear) {
    const int handle = openClean();
    auto read = CYNOR_FN(CYNORReadData);
    auto write = CYNOR_FN(CYNORWriteData);
    unsigned char buffer[64] = {};
    int written = -1;
    // Bytes that form no frame get no answer.
    const unsigned char noise[3] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(write(handle, noise, 3, &written, 0), CYNOR_OK);
    EXPECT_EQ(written, 3);
    written = -1;
    EXPECT_EQ(write(handle, noise, 0, &written, 0), CYNOR_E_SHORT_REPLY);
    EXPECT_EQ(CYNOR_FN(CYNORClearBuffer)(handle), CYNOR_OK);

    int length = 10;
    const std::uint64_t start = nowMs();
    EXPECT_EQ(read(handle, buffer, &length, 0), CYNOR_E_TIMEOUT) << "0 ms waits 10 ms";
    EXPECT_EQ(length, 10) << "a failed CYNORReadData leaves the length as passed";
    length = 10;
    EXPECT_EQ(CYNOR_FN(qelReadData)(handle, buffer, &length, 200), CYNOR_E_TIMEOUT);
    EXPECT_EQ(length, 0) << "a failed qelReadData leaves 0";
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 200u);
}

TEST_F(TcpChannel, ConnectionOutcomes) {
    auto openEx = CYNOR_FN(vqOpenChannelEX2);
    auto close = CYNOR_FN(CYNORCloseChannel);
    int handle = -1;

    EXPECT_EQ(openEx(&handle, "127.0.0.1", unusedPort(), 1, "", 0, 2000), CYNOR_E_IO_FAILED)
        << "refused";

    // Only four dotted decimal parts without leading zeros make an address (a part such as 010
    // would be octal to other readers of the text); a host name is not looked up.
    for (const char* text :
         {"localhost", "1.2.3", "1.2.3.4.5", "256.0.0.1", "127..0.1", "127.0.0.1 ", "0x7f.0.0.1",
          "127.0.0.1234", "", "127.1", "127.000.000.001", "127.0.0.01"}) {
        EXPECT_EQ(openEx(&handle, text, simulatorPort(), 1, "", 0, 500), CYNOR_E_IO_FAILED)
            << '"' << text << '"';
    }

    // Bound to a free local port first.
    const std::uint16_t local = unusedPort();
    ASSERT_EQ(openEx(&handle, "127.0.0.1", simulatorPort(), 1, "127.0.0.1", local, 2000), CYNOR_OK);
    // A second socket cannot take the same local address and port.
    int other = -1;
    EXPECT_EQ(openEx(&other, "127.0.0.1", simulatorPort(), 1, "127.0.0.1", local, 2000),
              CYNOR_E_BIND_FAILED);
    EXPECT_EQ(close(handle), CYNOR_OK);
}

TEST_F(TcpChannel, ConnectTimesOutOnAFullAcceptQueue) {
    Listener full(Listener::Behaviour::NeverAccept);
    ASSERT_TRUE(full.listening());
    auto openEx = CYNOR_FN(vqOpenChannelEX2);
    int first = -1;
    ASSERT_EQ(openEx(&first, "127.0.0.1", full.port(), 1, "", 0, 2000), CYNOR_OK);
    int second = -1;
    int third = -1;
    const std::uint64_t start = nowMs();
    int result = openEx(&second, "127.0.0.1", full.port(), 1, "", 0, kShortTimeoutMs);
    if (result == CYNOR_OK) {
        // Some stacks queue one connection more than the backlog asks for.
        result = openEx(&third, "127.0.0.1", full.port(), 1, "", 0, kShortTimeoutMs);
        CYNOR_FN(CYNORCloseChannel)(second);
    }
    EXPECT_EQ(result, CYNOR_E_TIMEOUT);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, kShortTimeoutMs);
    CYNOR_FN(CYNORCloseChannel)(first);
}

TEST_F(TcpChannel, CloseProbeOfModeTwo) {
    auto openEx = CYNOR_FN(vqOpenChannelEX2);
    int handle = -1;
    std::uint64_t start = nowMs();
    ASSERT_EQ(openEx(&handle, "127.0.0.1", simulatorPort(), 2, "", 0, 2000), CYNOR_OK);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 900u)
        << "the probe watches the connection for 1000 ms";
    EXPECT_EQ(CYNOR_FN(CYNORCloseChannel)(handle), CYNOR_OK);

    Listener dropping(Listener::Behaviour::CloseAtOnce);
    ASSERT_TRUE(dropping.listening());
    handle = -1;
    EXPECT_EQ(openEx(&handle, "127.0.0.1", dropping.port(), 2, "", 0, 2000), CYNOR_E_PEER_CLOSED);
    EXPECT_EQ(handle, -1);
}

TEST_F(TcpChannel, CommandsRefuseMissingBuffersBeforeSending) {
    const int handle = openClean();
    int detail = 0;
    int count = 0;
    EXPECT_EQ(CYNOR_FN(vqQEL412WriteParameter)(handle, nullptr, 10, &detail, 100),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNOR_FN(vqQEL412ReadParameter)(handle, nullptr, &count, &detail, 100),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNOR_FN(qelHWWriteCommand)(handle, 1, 1, nullptr, 4, nullptr, nullptr, 100),
              CYNOR_E_STATUS1_OR_BAD_NAME);
}

}  // namespace
}  // namespace cynor::wintest
