// What real ports and sockets cannot be made to do, through the exports over the in-memory
// platform: the registry mutex that is not owned or not released, closes that fail, waits that
// fail, starts that keep failing, results that cannot be fetched, serial reads that complete
// with no byte, purges that fail, and a reset seen by a write, all in virtual time.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

using memory::Operation;
using memory::Outcome;
using platform::MutexWait;

constexpr unsigned char kMark = 0xA7;

// A node read transaction on the channel, with the default capacity.
int nodeRead(int handle, unsigned timeoutMs = kTimeoutMs) {
    std::array<unsigned char, 277> reply{};
    int length = 0;
    return qelHWReadCommand(handle, 1, 0x21, nullptr, 0, reply.data(), &length, timeoutMs);
}

// ---- The registry mutex ---------------------------------------------------------------------

// The channel is entered in its table, but the mutex cannot be released: 1126, and the channel
// is open and usable under the handle written.
TEST_P(SeamOverTransport, AnOpenWhoseMutexCannotBeReleasedIs1126AndStaysOpen) {
    memory::scriptMutexReleases({false});
    int handle = -1;
    ASSERT_EQ(openTo(GetParam(), handle), CYNOR_E_MUTEX_RELEASE);
    opened_.push_back(handle);
    EXPECT_EQ(handle, GetParam() == Transport::Tcp ? 257 : 1);
    EXPECT_TRUE(peerOf(GetParam()).connected());
    EXPECT_NE(std::strstr(CYNORLastErrorText(), "could not be released"), nullptr);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_OK);
    forget(handle);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    EXPECT_FALSE(peerOf(GetParam()).connected());
}

// Any wait that does not own the mutex fails the open with 1125, and the opener closes its
// port or socket: nothing stays open, no handle is written.
TEST_P(SeamOverTransport, AnOpenThatCannotOwnTheMutexIs1125AndClosesItsPort) {
    for (const MutexWait wait : {MutexWait::TimedOut, MutexWait::Abandoned, MutexWait::Failed}) {
        memory::scriptMutexWaits({wait});
        int handle = -1;
        EXPECT_EQ(openTo(GetParam(), handle), CYNOR_E_MUTEX_TIMEOUT);
        EXPECT_EQ(handle, -1);
        EXPECT_FALSE(peerOf(GetParam()).connected());
    }
    // The slot was never taken: the next open gets the first handle.
    int handle = -1;
    ASSERT_EQ(openTo(GetParam(), handle), CYNOR_OK);
    opened_.push_back(handle);
    EXPECT_EQ(handle, GetParam() == Transport::Tcp ? 257 : 1);
}

// A close that cannot own the mutex has closed the port or socket already: it frees the slot
// all the same, so that the handle never names a closed port, and the next open reuses it.
TEST_P(SeamOverTransport, ACloseThatCannotOwnTheMutexStillFreesTheSlot) {
    for (const MutexWait wait : {MutexWait::TimedOut, MutexWait::Abandoned, MutexWait::Failed}) {
        int handle = -1;
        ASSERT_EQ(openTo(GetParam(), handle), CYNOR_OK);
        memory::scriptMutexWaits({wait});
        const std::size_t releases = memory::mutexReleases();
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
        // Not owned, so not released.
        EXPECT_EQ(memory::mutexReleases(), releases);
        EXPECT_FALSE(peerOf(GetParam()).connected());
        EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
        int again = -1;
        ASSERT_EQ(openTo(GetParam(), again), CYNOR_OK);
        EXPECT_EQ(again, handle);
        ASSERT_EQ(CYNORCloseChannel(again), CYNOR_OK);
    }
}

// A failed release after freeing a slot on close is ignored.
TEST_P(SeamOverTransport, ACloseWhoseMutexCannotBeReleasedSucceeds) {
    int handle = -1;
    ASSERT_EQ(openTo(GetParam(), handle), CYNOR_OK);
    memory::scriptMutexReleases({false});
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
}

// ---- Closes ---------------------------------------------------------------------------------

TEST_F(SeamTest, ASocketThatCannotBeClosedKeepsItsSlot) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Tcp, handle), CYNOR_OK);
    peerOf(Transport::Tcp).failClose();
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_E_IO_FAILED);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
}

TEST_F(SeamTest, APortThatCannotBeClosedIsFreedAllTheSame) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
    peerOf(Transport::Serial).failClose();
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_E_IO_FAILED);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
}

// ---- Reads and writes that fail -------------------------------------------------------------

struct FailureCase {
    const char* name;
    Operation operation;
    Outcome outcome;
    int times;
    int tcpResult;
    int serialResult;
};

// Each outcome on the first read or the write of a transaction, on both transports.
TEST_P(SeamOverTransport, ReadAndWriteFailuresOfATransaction) {
    const FailureCase cases[] = {
        {"read wait fails", Operation::Read, Outcome::WaitFails, 1, 1026, 1026},
        {"write wait fails", Operation::Write, Outcome::WaitFails, 1, 1026, 1026},
        {"read wait times out", Operation::Read, Outcome::WaitTimesOut, 1, 1025, 1025},
        {"write wait times out", Operation::Write, Outcome::WaitTimesOut, 1, 1025, 1025},
        {"read cannot be fetched", Operation::Read, Outcome::FetchFails, 1, 1002, 1002},
        {"write cannot be fetched", Operation::Write, Outcome::FetchFails, 1, 1002, 1002},
        {"read start keeps failing", Operation::Read, Outcome::StartFails, memory::kAlways, 1002,
         1002},
        // A TCP send that cannot start waits out its 3000 ms; a serial write retries its start.
        {"write start keeps failing", Operation::Write, Outcome::StartFails, memory::kAlways, 1025,
         1002},
        // A serial read with no byte is tried three more times, then 2225; a TCP read of 0
        // bytes is the peer's close, and the reply is judged by what it has (nothing).
        {"reads bring no byte", Operation::Read, Outcome::MovesNothing, memory::kAlways, 1006,
         2225},
        {"a write pass sends nothing", Operation::Write, Outcome::MovesNothing, 1, 1002, 2225},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory::reset();
        opened_.clear();
        const int handle = openEchoing(GetParam());
        peerOf(GetParam()).failNext(c.operation, c.outcome, c.times);
        EXPECT_EQ(nodeRead(handle), GetParam() == Transport::Tcp ? c.tcpResult : c.serialResult);
        // The channel stays open and the next transaction succeeds.
        peerOf(GetParam()).clear();
        EXPECT_EQ(nodeRead(handle), CYNOR_OK);
    }
}

// A start that keeps failing is retried every 100 ms until no more than 100 ms of the time-out
// are left.
TEST_P(SeamOverTransport, StartRetriesUseUpTheTimeout) {
    const int handle = openEchoing(GetParam());
    peerOf(GetParam()).failNext(Operation::Read, Outcome::StartFails, memory::kAlways);
    std::array<unsigned char, 16> buffer{};
    int length = 8;
    const std::uint64_t start = memory::now();
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 1000), CYNOR_E_IO_FAILED);
    EXPECT_EQ(memory::now() - start, 900u);
    EXPECT_EQ(length, 8);
}

// The Windows outcome of a serial read that completes with no byte: three more attempts 100 ms
// apart, then 2225; a read that succeeds only on a retry leaves no NUL after its data.
TEST_F(SeamTest, SerialReadsThatBringNoByteAreRetriedThreeTimes) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
    opened_.push_back(handle);
    memory::Peer peer = peerOf(Transport::Serial);
    std::array<unsigned char, 16> buffer;
    buffer.fill(kMark);
    int length = 8;

    peer.failNext(Operation::Read, Outcome::MovesNothing, 4);
    const std::uint64_t start = memory::now();
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 1000), CYNOR_E_NO_DATA);
    // Four reads of 10 + 10 ms and three pauses of 100 ms.
    EXPECT_EQ(memory::now() - start, 4 * 20u + 3 * 100u);
    EXPECT_EQ(length, 8);

    peer.failNext(Operation::Read, Outcome::MovesNothing, 3);
    peer.send(Bytes{0x41, 0x42});
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 1000), CYNOR_OK);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(buffer[0], 0x41);
    EXPECT_EQ(buffer[1], 0x42);
    EXPECT_EQ(buffer[2], kMark) << "no NUL after a read that succeeded on a retry";

    peer.send(Bytes{0x43});
    length = 8;
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 1000), CYNOR_OK);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[1], 0x00) << "a NUL after a read that succeeded at once";
}

// A serial line on which nothing arrives completes its read after 1000 ms + 50 ms per byte
// asked for, with no byte: the same four attempts.
TEST_F(SeamTest, ASilentSerialLineCompletesItsReadsWithNoByte) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
    opened_.push_back(handle);
    std::array<unsigned char, 16> buffer{};
    int length = 2;
    const std::uint64_t start = memory::now();
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 5000), CYNOR_E_NO_DATA);
    // Each attempt: its total time of 1100 ms from its start (the 10 ms pause after the start
    // included), then 10 ms before the fetch.
    EXPECT_EQ(memory::now() - start, 4 * (1100u + 10) + 3 * 100u);
}

// A purge that fails returns the system's error number unchanged and takes no sequence
// number.
TEST_F(SeamTest, AFailedPurgeIsReturnedUnchangedAndTakesNoSequenceNumber) {
    const int handle = openEchoing(Transport::Serial);
    memory::Peer peer = peerOf(Transport::Serial);
    ASSERT_EQ(nodeRead(handle), CYNOR_OK);
    peer.failPurge(memory::kPurgeError);
    EXPECT_EQ(nodeRead(handle), memory::kPurgeError);
    ASSERT_EQ(nodeRead(handle), CYNOR_OK);
    const std::vector<Bytes> frames = peer.writes();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1][1], static_cast<std::uint8_t>(frames[0][1] + 1));
}

// The terminal resets the connection: the next write fails at once, without the 3000 ms of a
// send that cannot start, and the transaction says why.
TEST_F(SeamTest, AResetSeenByAWriteFailsItAtOnce) {
    const int handle = openEchoing(Transport::Tcp);
    peerOf(Transport::Tcp).reset();
    const std::uint64_t start = memory::now();
    const unsigned char bytes[3] = {1, 2, 3};
    int written = -1;
    EXPECT_EQ(CYNORWriteData(handle, bytes, 3, &written, 0), CYNOR_E_IO_FAILED);
    EXPECT_EQ(memory::now(), start);
    EXPECT_NE(std::strstr(CYNORLastErrorText(), "reset"), nullptr) << CYNORLastErrorText();
    EXPECT_EQ(nodeRead(handle), CYNOR_E_IO_FAILED);
    // Purge and pause only: 10 ms.
    EXPECT_EQ(memory::now(), start + 10);
}

// A TCP purge drops what already arrived and keeps what is still on its way.
TEST_F(SeamTest, ATcpPurgeDropsOnlyWhatArrived) {
    const int handle = openEchoing(Transport::Tcp);
    memory::Peer peer = peerOf(Transport::Tcp);
    peer.send(Bytes(700, 0x19));
    peer.send(Bytes{0x55}, 5000);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_OK);
    EXPECT_EQ(peer.pendingBytes(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, SeamOverTransport, testing::ValuesIn(kTransports),
                         transportName);

}  // namespace
}  // namespace cynor::seamtest
