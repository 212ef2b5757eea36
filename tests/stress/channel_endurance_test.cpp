// Many open and close cycles, over loopback TCP and over pseudo-terminals, leave the process's
// descriptors and memory where they were. The cycles run on many threads at once, since every
// close pauses 100 ms; each thread keeps to its own channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "stress_support.h"
#include "support/peers.h"

namespace cynor::stresstest {
namespace {

constexpr int kTcpCycles = 10000;
constexpr int kTcpThreads = 100;
constexpr int kPtyCycles = 1000;
constexpr int kPtyThreads = 40;
// Resident memory may move by this much (allocator caches, thread stacks that stay mapped).
// ThreadSanitizer keeps shadow memory and a history for every thread that ever ran, which grows
// with each round of threads whatever the library does; its build checks for leaks loosely and
// leaves the tight bound to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr long long kMemorySlack = 96LL * 1024 * 1024;
#else
constexpr long long kMemorySlack = 16LL * 1024 * 1024;
#endif

// Runs cycles of open and close on threads, each thread cycles / threads of them; the number of
// cycles that failed.
template <typename Open>
int runCycles(int cycles, int threads, Open open) {
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < cycles / threads; ++i) {
                int handle = -1;
                if (open(t, handle) != CYNOR_OK || CYNORCloseChannel(handle) != CYNOR_OK) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return failures.load();
}

TEST(ChannelEndurance, TenThousandTcpCyclesLeaveDescriptorsAndMemoryAsTheyWere) {
    ClosingAcceptor terminal;
    const auto open = [&](int, int& handle) {
        return CYNOROpenChannel(&handle, "127.0.0.1", terminal.port());
    };
    // A first round brings the threads, the allocator and the library to their working state.
    ASSERT_EQ(runCycles(kTcpThreads, kTcpThreads, open), 0);
    ASSERT_TRUE(terminal.waitForAccepted(kTcpThreads));
    const int descriptors = openDescriptors();
    const long long memory = residentBytes();

    ASSERT_EQ(runCycles(kTcpCycles, kTcpThreads, open), 0);
    ASSERT_TRUE(terminal.waitForAccepted(kTcpThreads + kTcpCycles));
    std::printf(
        "%d TCP cycles: %d descriptors before, %d after; %lld KiB resident before, %lld "
        "after\n",
        kTcpCycles, descriptors, openDescriptors(), memory / 1024, residentBytes() / 1024);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_LE(residentBytes(), memory + kMemorySlack)
        << "resident memory grew from " << memory << " to " << residentBytes() << " bytes";
    EXPECT_EQ(channelsStillOpen(), 0);
}

TEST(ChannelEndurance, AThousandPseudoTerminalCyclesLeaveDescriptorsAndMemoryAsTheyWere) {
    constexpr int kFirstCom = 200;
    std::vector<std::unique_ptr<test::Pty>> lines;
    for (int t = 0; t < kPtyThreads; ++t) {
        lines.push_back(std::make_unique<test::Pty>(kFirstCom + t));
        ASSERT_TRUE(lines.back()->ready());
    }
    const auto open = [&](int t, int& handle) {
        return CYNOROpenChannel(&handle, lines[static_cast<std::size_t>(t)]->comName().c_str(),
                                115200);
    };
    ASSERT_EQ(runCycles(kPtyThreads, kPtyThreads, open), 0);
    const int descriptors = openDescriptors();
    const long long memory = residentBytes();

    ASSERT_EQ(runCycles(kPtyCycles, kPtyThreads, open), 0);
    std::printf(
        "%d pseudo-terminal cycles: %d descriptors before, %d after; %lld KiB resident "
        "before, %lld after\n",
        kPtyCycles, descriptors, openDescriptors(), memory / 1024, residentBytes() / 1024);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_LE(residentBytes(), memory + kMemorySlack)
        << "resident memory grew from " << memory << " to " << residentBytes() << " bytes";
    EXPECT_EQ(channelsStillOpen(), 0);
}

}  // namespace
}  // namespace cynor::stresstest
