// Handles, slots and closing, driven through the exports over real loopback TCP and real
// pseudo-terminals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cynor.h"
#include "support/peers.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

constexpr long long kClosePauseMs = 100;

TEST(ChannelHandles, FirstSerialIsOneAndFirstTcpIs257) {
    Pty pty(3);
    ASSERT_TRUE(pty.ready());
    Listener listener;

    const int serial = openChannel(pty.comName(), 9600);
    const int tcp = openTcp(listener);
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(tcp, 257);

    EXPECT_EQ(CYNORCloseChannel(serial), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(tcp), CYNOR_OK);
}

TEST(ChannelHandles, ClosedSlotIsReusedByTheNextOpen) {
    Pty first(4);
    Pty second(5);
    Pty third(6);
    ASSERT_TRUE(first.ready() && second.ready() && third.ready());

    const int one = openChannel(first.comName(), 9600);
    const int two = openChannel(second.comName(), 9600);
    ASSERT_EQ(one, 1);
    ASSERT_EQ(two, 2);
    EXPECT_EQ(qelCloseChannel(one), CYNOR_OK);
    EXPECT_EQ(openChannel(third.comName(), 9600), 1);

    EXPECT_EQ(vqCloseChannel(1), CYNOR_OK);
    EXPECT_EQ(vqCloseChannel(two), CYNOR_OK);
}

TEST(ChannelHandles, TcpSlotIsReusedAfterClose) {
    Listener listener;
    const int first = openTcp(listener);
    const int second = openTcp(listener);
    ASSERT_EQ(first, 257);
    ASSERT_EQ(second, 258);
    EXPECT_EQ(CYNORCloseChannel(first), CYNOR_OK);
    EXPECT_EQ(openTcp(listener), 257);
    EXPECT_EQ(CYNORCloseChannel(257), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(second), CYNOR_OK);
}

TEST(ChannelClose, SecondCloseOfAHandleIsBadHandle) {
    Listener listener;
    const int handle = openTcp(listener);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_E_BAD_HANDLE);
}

// Values that name no channel are refused after the pause and leave open channels alone.
TEST(ChannelClose, HandlesNamingNoChannelAreRefusedAfterThePause) {
    Pty pty(7);
    ASSERT_TRUE(pty.ready());
    Listener listener;
    const int serial = openChannel(pty.comName(), 9600);
    const int tcp = openTcp(listener);
    ASSERT_EQ(serial, 1);
    ASSERT_EQ(tcp, 257);

    for (const int handle : {0, 2, 127, 128, 255, 256, 258, 1279, 1280, 65535, -1}) {
        SCOPED_TRACE(handle);
        const auto start = Clock::now();
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_E_BAD_HANDLE);
        EXPECT_GE(millisecondsSince(start), kClosePauseMs);
    }
    EXPECT_EQ(CYNORClearBuffer(serial), CYNOR_OK);
    EXPECT_EQ(CYNORClearBuffer(tcp), CYNOR_OK);

    for (const int handle : {serial, tcp}) {
        const auto start = Clock::now();
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
        EXPECT_GE(millisecondsSince(start), kClosePauseMs);
    }
}

// Only the low 16 bits of a handle count.
TEST(ChannelClose, HandleWithTheSameLow16BitsClosesTheChannel) {
    Pty pty(8);
    ASSERT_TRUE(pty.ready());
    Listener listener;
    ASSERT_EQ(openChannel(pty.comName(), 9600), 1);
    ASSERT_EQ(openTcp(listener), 257);

    EXPECT_EQ(CYNORCloseChannel(65536 + 1), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(1), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(CYNORClearBuffer(0x7FFF0000 + 257), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(0x10000 + 257), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(257), CYNOR_E_BAD_HANDLE);
}

TEST(ChannelClose, ClosedPortCanBeOpenedAgain) {
    Pty pty(9);
    ASSERT_TRUE(pty.ready());
    const int handle = openChannel(pty.comName(), 9600);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    const int again = openChannel(pty.comName(), 9600);
    EXPECT_EQ(again, handle);
    EXPECT_EQ(CYNORCloseChannel(again), CYNOR_OK);
}

TEST(ChannelClose, ClosingTcpShutsTheConnectionDown) {
    Listener listener;
    const int handle = openTcp(listener);
    ASSERT_GT(handle, 0);
    Stream peer = listener.accept();
    ASSERT_TRUE(peer.valid());
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    ASSERT_TRUE(readableWithin(peer.fd(), 2000));
    char byte = 0;
    EXPECT_EQ(::read(peer.fd(), &byte, 1), 0);
}

// Several threads open and close serial and TCP channels at once: no two threads ever hold
// the same handle, and every slot is free afterwards.
TEST(ChannelConcurrency, ThreadsNeverShareAHandleAndLeaveEverySlotFree) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    Listener listener(128);
    std::vector<std::unique_ptr<Pty>> ptys;
    for (int i = 0; i < kThreads; ++i) {
        ptys.push_back(std::make_unique<Pty>(20 + i));
        ASSERT_TRUE(ptys.back()->ready());
    }

    std::mutex guard;
    std::set<int> held;
    std::atomic<int> sharedHandles{0};
    std::atomic<int> failures{0};
    auto worker = [&](int index) {
        for (int round = 0; round < kRounds; ++round) {
            const bool serial = (index + round) % 2 == 0;
            const int handle =
                serial ? openChannel(ptys[static_cast<std::size_t>(index)]->comName(), 9600)
                       : openTcp(listener);
            if (handle <= 0) {
                ++failures;
                continue;
            }
            {
                const std::lock_guard lock(guard);
                if (!held.insert(handle).second) {
                    ++sharedHandles;
                }
            }
            {
                const std::lock_guard lock(guard);
                held.erase(handle);
            }
            if (CYNORCloseChannel(handle) != CYNOR_OK) {
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(worker, i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(sharedHandles.load(), 0);
    EXPECT_EQ(failures.load(), 0);

    const int serial = openChannel(ptys[0]->comName(), 9600);
    const int tcp = openTcp(listener);
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(tcp, 257);
    CYNORCloseChannel(serial);
    CYNORCloseChannel(tcp);
}

}  // namespace
}  // namespace cynor::test
