// Threads and processes at once, within the contract (one thread per channel): 64 threads open
// TCP and pseudo-terminal channels to the simulator, run a transaction and close them, for a
// bounded time, and no handle is issued twice while it is open; at the end every slot is free.
// Two processes (a fork) open and close channels at the same time, each under the registry
// lock they share.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "simulator.h"
#include "stress_support.h"

namespace cynor::stresstest {
namespace {

constexpr int kThreads = 64;
constexpr int kPtyThreads = 16;
constexpr int kFirstCom = 100;
constexpr auto kRunFor = std::chrono::seconds(3);
constexpr unsigned kTimeoutMs = 2000;

// The handles open at this moment; an open that returns one of them is a finding.
class OpenHandles {
public:
    // False when the handle is already open.
    bool opened(int handle) {
        const std::lock_guard lock(guard_);
        return open_.insert(handle).second;
    }
    void closing(int handle) {
        const std::lock_guard lock(guard_);
        open_.erase(handle);
    }

private:
    std::mutex guard_;
    std::set<int> open_;
};

struct Tally {
    std::atomic<int> cycles{0};
    std::atomic<int> failures{0};
    std::atomic<int> handedOutTwice{0};
};

// One thread's cycles until the time is up: open, a transaction of the thread's family, close.
void cycle(const std::string& address, int portOrBaud, bool gcu, OpenHandles& handles, Tally& tally,
           std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
        int handle = -1;
        if (CYNOROpenChannel(&handle, address.c_str(), portOrBaud) != CYNOR_OK) {
            ++tally.failures;
            continue;
        }
        if (!handles.opened(handle)) {
            ++tally.handedOutTwice;
        }
        char date[12] = {};
        char time[7] = {};
        int detail = 0;
        const int result = gcu ? vqQEL412ReadTime(handle, date, time, &detail, kTimeoutMs)
                               : qelGetDateTime(handle, 1, date, time, kTimeoutMs);
        if (result != CYNOR_OK) {
            ++tally.failures;
        }
        handles.closing(handle);
        if (CYNORCloseChannel(handle) != CYNOR_OK) {
            ++tally.failures;
        }
        ++tally.cycles;
    }
}

TEST(ChannelThreads, SixtyFourThreadsOpenUseAndCloseChannels) {
    sim::Simulator simulator;
    // The terminals the threads address: node 1 and GCU unit 1.
    simulator.node(1);
    simulator.gcu(1);
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Node);
    ASSERT_NE(port, 0);
    std::vector<std::string> comNames;
    for (int i = 0; i < kPtyThreads; ++i) {
        const std::string path = simulator.openPty(sim::Family::Node);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(CYNORMapSerialPort(kFirstCom + i, path.c_str()), CYNOR_OK);
        comNames.push_back("COM" + std::to_string(kFirstCom + i));
    }
    OpenHandles handles;
    Tally tally;
    const auto until = std::chrono::steady_clock::now() + kRunFor;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        const bool pty = t < kPtyThreads;
        const bool gcu = t % 2 == 1;
        threads.emplace_back([&, t, pty, gcu] {
            if (pty) {
                cycle(comNames[static_cast<std::size_t>(t)], 115200, gcu, handles, tally, until);
            } else {
                cycle("127.0.0.1", port, gcu, handles, tally, until);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("%d threads: %d cycles, %d failures\n", kThreads, tally.cycles.load(),
                tally.failures.load());
    EXPECT_GE(tally.cycles.load(), kThreads);
    EXPECT_EQ(tally.failures.load(), 0);
    EXPECT_EQ(tally.handedOutTwice.load(), 0);
    EXPECT_EQ(channelsStillOpen(), 0);
    simulator.stop();
}

// Threads of open and close cycles in one process.
int openCloseCycles(int port, int threads, int cycles) {
    std::atomic<int> failures{0};
    OpenHandles handles;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < cycles; ++i) {
                int handle = -1;
                if (CYNOROpenChannel(&handle, "127.0.0.1", port) != CYNOR_OK) {
                    ++failures;
                    continue;
                }
                if (!handles.opened(handle)) {
                    ++failures;
                }
                handles.closing(handle);
                if (CYNORCloseChannel(handle) != CYNOR_OK) {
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

// The fork happens before the parent starts any thread (its listener's thread among them), so
// that the child starts threads of its own as freely as the parent. The child reports by its
// exit status.
TEST(ChannelThreads, TwoProcessesOpenAndCloseChannelsAtOnce) {
    constexpr int kProcessThreads = 8;
    constexpr int kCycles = 20;
    ClosingAcceptor terminal(ClosingAcceptor::Start::Later);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int failures = openCloseCycles(terminal.port(), kProcessThreads, kCycles);
        ::_exit(failures == 0 && channelsStillOpen() == 0 ? 0 : 1);
    }
    terminal.start();
    EXPECT_EQ(openCloseCycles(terminal.port(), kProcessThreads, kCycles), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's cycles failed";
    EXPECT_TRUE(terminal.waitForAccepted(2 * kProcessThreads * kCycles));
    EXPECT_EQ(channelsStillOpen(), 0);
}

}  // namespace
}  // namespace cynor::stresstest
