// Faults of a terminal over TCP: a reply that comes late, an endless stream, a reset
// connection. A TCP purge discards the input waiting before each transaction, and a reset
// connection fails the next write at once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "hostile/export_cases.h"
#include "hostile_terminal.h"
#include "support/hostile_channel.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using sim::HostileTerminal;
using sim::Hostility;
using namespace std::chrono_literals;

constexpr unsigned kHonestTimeoutMs = 500;

class TcpFaults : public test::HostileTcpChannel {
protected:
    void start(Hostility hostility, sim::Family family = sim::Family::Node) {
        sim::HostileOptions options;
        options.pollingFamily = family;
        options.lateDelay = 400ms;
        openHostile(hostility, options);
    }
    // Reads what the terminal left on the connection, as a host must while a TCP purge
    // discards nothing.
    void drain() {
        std::vector<unsigned char> buffer(65531);
        for (int i = 0; i < 10000; ++i) {
            int length = 0;
            if (CYNORReadData(handle_, buffer.data(), &length, 20) != 0) return;
        }
    }
};

// A raw drain after a late reply leaves the channel to the next exchange.
TEST_F(TcpFaults, ALateReplyLeavesAChannelThatADrainClears) {
    start(Hostility::LateReply);
    char date[11];
    char time[7];
    EXPECT_EQ(qelGetDateTime(handle_, 1, date, time, 30), CYNOR_E_TIMEOUT);
    terminal_->setHostility(Hostility::Honest, sim::PendingOutput::Keep);
    ASSERT_TRUE(terminal_->waitUntilIdle(2000ms));
    std::this_thread::sleep_for(50ms);
    drain();
    std::vector<unsigned char> reply(277);
    int length = 0;
    ASSERT_EQ(qelHWReadCommand(handle_, 1, 1, nullptr, 0, reply.data(), &length, kHonestTimeoutMs),
              0);
    EXPECT_EQ(reply[1], terminal_->receivedRequests().back().sequence);
}

// The purge before each transaction drops what an endless stream left: the next honest
// exchange needs no drain.
TEST_F(TcpFaults, AnEndlessStreamLeavesNothingForTheNextExchange) {
    start(Hostility::RandomBytes);
    char date[11];
    char time[7];
    EXPECT_NE(qelGetDateTime(handle_, 1, date, time, 30), 0);
    terminal_->setHostility(Hostility::Honest);
    ASSERT_TRUE(terminal_->waitUntilIdle(2000ms));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(qelGetDateTime(handle_, 1, date, time, kHonestTimeoutMs), 0);
}

// A write on a connection the terminal reset fails at once with a raw write's code, not after
// the 3000 ms every write may wait.
TEST_F(TcpFaults, AWriteAfterAResetFailsAtOnce) {
    start(Hostility::ReplyThenReset);
    char date[11];
    char time[7];
    EXPECT_EQ(qelGetDateTime(handle_, 1, date, time, 30), 0);
    std::this_thread::sleep_for(100ms);
    const std::vector<unsigned char> frame(13, 0x19);
    int written = -1;
    const auto begin = Clock::now();
    const int result = CYNORWriteData(handle_, frame.data(), 13, &written, 0);
    EXPECT_TRUE(hostile::rawWriteCodes().count(result) == 1) << result;
    EXPECT_NE(result, 0);
    EXPECT_LE(millisecondsSince(begin), 500) << "the write waited out its time-out";
}

}  // namespace
}  // namespace cynor::test
