// Faults of the far end: a terminal that goes silent, sends part of a frame, sends stray bytes
// before its reply, disconnects in the middle of a reply, resets the connection, hangs up its
// pseudo-terminal, answers late or streams without end. Every call returns a documented code
// within the bound of its exchanges, and the channel then either carries the next honest
// exchange or closes cleanly.
// The TCP-only faults are in tcp_faults_test.cpp, the lying counts in count_lies_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "hostile/export_cases.h"
#include "hostile_terminal.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using hostile::Exchange;
using hostile::ExchangeKind;
using sim::HostileTerminal;
using sim::Hostility;
using namespace std::chrono_literals;

constexpr int kCom = 121;
constexpr unsigned kHonestTimeoutMs = 500;

class Faults : public testing::TestWithParam<Transport> {
protected:
    void TearDown() override {
        if (handle_ != 0) {
            EXPECT_EQ(CYNORCloseChannel(handle_), 0) << "the channel does not close cleanly";
        }
        if (GetParam() == Transport::Pty) CYNORMapSerialPort(kCom, nullptr);
    }

    bool serial() const { return GetParam() == Transport::Pty; }
    unsigned timeoutMs() const {
        return serial() ? hostile::kPtyTimeoutMs : hostile::kTcpTimeoutMs;
    }

    // A terminal of the behaviour and a channel to it.
    void start(Hostility hostility, sim::Family family = sim::Family::Node,
               std::chrono::milliseconds lateDelay = 800ms) {
        sim::HostileOptions options;
        options.pollingFamily = family;
        options.lateDelay = lateDelay;
        terminal_.emplace(hostility, options);
        ASSERT_TRUE(openChannel());
    }

    // A channel to the terminal: its TCP listener, or a pseudo-terminal of its own.
    bool openChannel() {
        if (GetParam() == Transport::Tcp) {
            if (port_ == 0) port_ = terminal_->listenTcp();
            return CYNOROpenChannel(&handle_, "127.0.0.1", port_) == 0 &&
                   test::applyTestPacing(handle_) == 0;
        }
        const std::string path = terminal_->openPty();
        if (path.empty() || CYNORMapSerialPort(kCom, path.c_str()) != 0) return false;
        return CYNOROpenChannel(&handle_, ("COM" + std::to_string(kCom)).c_str(), 115200) == 0 &&
               test::applyTestPacing(handle_) == 0;
    }

    void reopen() {
        ASSERT_EQ(CYNORCloseChannel(handle_), 0);
        handle_ = 0;
        ASSERT_TRUE(openChannel());
    }

    long long bound(ExchangeKind kind, int count = 1) const {
        return hostile::durationBoundMs(std::vector<Exchange>{{kind, 0, count}}, serial(),
                                        timeoutMs());
    }

    // The clock of node 1, or of GCU unit 1, with the time-out given.
    int readClock(sim::Family family, unsigned timeout) {
        char date[12];
        char time[7];
        if (family == sim::Family::Node) return qelGetDateTime(handle_, 1, date, time, timeout);
        return vqQEL412ReadTime(handle_, date, time, nullptr, timeout);
    }

    // One timed call of the clock read, checked against the codes and the bound of its family.
    int timedClock(sim::Family family) {
        const auto start = Clock::now();
        const int result = readClock(family, timeoutMs());
        const long long elapsed = millisecondsSince(start);
        const bool node = family == sim::Family::Node;
        const auto codes = node ? hostile::nodeTransactionCodes() : hostile::gcuSetCodes();
        // After a hang-up the purge of the line fails with the system's error number.
        EXPECT_TRUE(codes.count(result) == 1 || (result > 0 && result < 1000))
            << "undocumented result " << result;
        EXPECT_LE(elapsed,
                  bound(node ? ExchangeKind::NodeTransaction : ExchangeKind::GcuSetOrDump));
        return result;
    }

    // The terminal is honest again and the same channel carries an exchange.
    void expectBackOnTheSameChannel(sim::Family family) {
        terminal_->setHostility(Hostility::Honest);
        EXPECT_EQ(readClock(family, kHonestTimeoutMs), 0) << "the channel did not recover";
    }

    std::optional<HostileTerminal> terminal_;
    std::uint16_t port_ = 0;
    int handle_ = 0;
};

constexpr sim::Family kFamilies[] = {sim::Family::Node, sim::Family::Gcu};

TEST_P(Faults, SilenceTimesOutAndTheChannelCarriesOn) {
    for (const sim::Family family : kFamilies) {
        start(Hostility::Silence, family);
        EXPECT_EQ(timedClock(family), CYNOR_E_TIMEOUT);
        expectBackOnTheSameChannel(family);
        TearDown();
        handle_ = 0;
        port_ = 0;
    }
}

TEST_P(Faults, APartialFrameFailsAndTheChannelCarriesOn) {
    for (const sim::Family family : kFamilies) {
        start(Hostility::PartialThenSilence, family);
        const int result = timedClock(family);
        EXPECT_TRUE(result == CYNOR_E_CRC_OR_STATUS2 || result == CYNOR_E_TIMEOUT ||
                    result == CYNOR_E_NO_END_BYTE)
            << result;
        expectBackOnTheSameChannel(family);
        TearDown();
        handle_ = 0;
        port_ = 0;
    }
}

TEST_P(Faults, StrayBytesBeforeAReplyAndTheChannelCarriesOn) {
    for (const sim::Family family : kFamilies) {
        start(Hostility::StrayBeforeReply, family);
        // The node reply's CRC never matches behind the stray bytes; a GCU set checks only the
        // end byte and takes byte 7 of the stray bytes for the status.
        const int result = timedClock(family);
        if (family == sim::Family::Node) {
            EXPECT_EQ(result, CYNOR_E_CRC_OR_STATUS2);
        }
        expectBackOnTheSameChannel(family);
        TearDown();
        handle_ = 0;
        port_ = 0;
    }
}

TEST_P(Faults, ADisconnectMidReplyLeavesAChannelThatClosesAndAReopenWorks) {
    start(Hostility::DisconnectMidReply);
    const int first = timedClock(sim::Family::Node);
    EXPECT_NE(first, 0);
    // The dead channel answers the next exchange with a documented failure, within its bound
    // (over a hung-up pseudo-terminal the write gives up after its 3000 ms).
    const int next = timedClock(sim::Family::Node);
    EXPECT_NE(next, 0);
    terminal_->setHostility(Hostility::Honest);
    reopen();
    EXPECT_EQ(readClock(sim::Family::Node, kHonestTimeoutMs), 0);
}

TEST_P(Faults, AHangUpBeforeTheReplyLeavesAChannelThatCloses) {
    start(Hostility::HangUp, sim::Family::Gcu);
    EXPECT_NE(timedClock(sim::Family::Gcu), 0);
    EXPECT_NE(timedClock(sim::Family::Gcu), 0);
    unsigned char buffer[17];
    int length = 16;
    const int read = CYNORReadData(handle_, buffer, &length, timeoutMs());
    EXPECT_TRUE(hostile::rawReadCodes().count(read) == 1) << read;
    terminal_->setHostility(Hostility::Honest);
    reopen();
    EXPECT_EQ(readClock(sim::Family::Gcu, kHonestTimeoutMs), 0);
}

TEST_P(Faults, AReplyThenAResetFailsTheNextExchangeWithinItsBound) {
    start(Hostility::ReplyThenReset);
    EXPECT_EQ(timedClock(sim::Family::Node), 0);
    std::this_thread::sleep_for(100ms);
    const int next = timedClock(sim::Family::Node);
    EXPECT_NE(next, 0);
    const auto start = Clock::now();
    const std::vector<unsigned char> frame(13, 0x19);
    int written = -1;
    const int write = CYNORWriteData(handle_, frame.data(), 13, &written, 0);
    EXPECT_TRUE(hostile::rawWriteCodes().count(write) == 1) << write;
    EXPECT_LE(millisecondsSince(start), bound(ExchangeKind::RawWrite));
}

// A reply that comes after its transaction gave up must not be taken for the reply of the
// next one: the purge before each transaction discards it, on a serial line and on TCP.
TEST_P(Faults, ALateReplyIsNotTakenForTheNextOne) {
    start(Hostility::LateReply, sim::Family::Node, 400ms);
    EXPECT_EQ(timedClock(sim::Family::Node), CYNOR_E_TIMEOUT);
    terminal_->setHostility(Hostility::Honest, sim::PendingOutput::Keep);
    ASSERT_TRUE(terminal_->waitUntilIdle(2000ms));
    std::this_thread::sleep_for(50ms);
    std::vector<unsigned char> reply(277);
    int length = 0;
    ASSERT_EQ(qelHWReadCommand(handle_, 1, 1, nullptr, 0, reply.data(), &length, kHonestTimeoutMs),
              0);
    EXPECT_EQ(reply[1], terminal_->receivedRequests().back().sequence)
        << "the reply of the earlier request was taken";
}

// A channel closes cleanly while its terminal keeps sending, endlessly or slowly.
TEST_P(Faults, AChannelClosesWhileItsTerminalKeepsSending) {
    for (const Hostility hostility :
         {Hostility::RandomBytes, Hostility::EndlessFrames, Hostility::Slowloris}) {
        start(hostility);
        EXPECT_NE(timedClock(sim::Family::Node), 0) << sim::hostilityName(hostility);
        const auto begin = Clock::now();
        EXPECT_EQ(CYNORCloseChannel(handle_), 0) << sim::hostilityName(hostility);
        EXPECT_LE(millisecondsSince(begin), 1000);
        handle_ = 0;
        port_ = 0;
        if (serial()) CYNORMapSerialPort(kCom, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Faults, testing::ValuesIn(kTransports), transportTestName);

}  // namespace
}  // namespace cynor::test
