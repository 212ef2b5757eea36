// The trace callback against the simulator over loopback TCP: it sees the frame written and the
// reply read; a callback that runs a transaction of its own and then tries to change the
// callback is refused with 1001 at every depth and never hangs, also while another thread
// replaces the callback all the time.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "cynor.h"
#include "support/bytes.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using namespace std::chrono_literals;

constexpr std::uint8_t kEcho = cynor::sim::NodeTerminal::kEchoCommand;
// Long enough for any of these exchanges; a callback that waits for itself never returns.
constexpr auto kHangLimit = 30s;

int echoRead(int handle) {
    std::array<unsigned char, CYNOR_NODE_REPLY_SIZE> reply{};
    int length = 0;
    return qelHWReadCommand(handle, kNode, kEcho, nullptr, 0, reply.data(), &length, kTimeoutMs);
}

// Runs body on a thread of its own; a body still running after kHangLimit ends the program,
// since a thread that waits for itself cannot be stopped.
template <typename Body>
void withinLimit(Body body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(kHangLimit) != std::future_status::ready) {
        ADD_FAILURE() << "hung";
        std::_Exit(1);
    }
    done.get();
}

struct Seen {
    std::mutex lock;
    std::vector<std::pair<int, Bytes>> pieces;  // direction and bytes
};

void CYNOR_CALL record(void* context, int, int direction, const unsigned char* bytes, int length,
                       unsigned long long) {
    auto& seen = *static_cast<Seen*>(context);
    const std::lock_guard guard(seen.lock);
    seen.pieces.emplace_back(direction, Bytes(bytes, bytes + length));
}

TEST(TraceCallback, SeesTheFrameWrittenAndTheReplyRead) {
    Session session;
    ASSERT_TRUE(session.ready());
    Seen seen;
    ASSERT_EQ(CYNORSetTraceCallback(&record, &seen), CYNOR_OK);
    ASSERT_EQ(echoRead(session.handle()), CYNOR_OK);
    ASSERT_EQ(CYNORSetTraceCallback(nullptr, nullptr), CYNOR_OK);
    ASSERT_GE(seen.pieces.size(), 2u);
    EXPECT_EQ(seen.pieces[0].first, CYNOR_TRACE_WRITTEN);
    EXPECT_EQ(seen.pieces[0].second, session.lastFrame());
    Bytes read;
    for (std::size_t i = 1; i < seen.pieces.size(); ++i) {
        EXPECT_EQ(seen.pieces[i].first, CYNOR_TRACE_READ);
        read.insert(read.end(), seen.pieces[i].second.begin(), seen.pieces[i].second.end());
    }
    EXPECT_EQ(read.size(), 14u);  // the echo reply of a read with no payload
}

// What a nesting callback did: the results of its own transactions and of its attempts to
// change the callback, before and after the nested transaction.
struct Nesting {
    int handle = 0;
    std::atomic<int> depth{0};
    std::atomic<int> calls{0};
    std::mutex lock;
    std::vector<int> transactions;
    std::vector<int> setsBefore;
    std::vector<int> setsAfter;
};

void CYNOR_CALL nest(void* context, int, int direction, const unsigned char*, int,
                     unsigned long long) {
    auto& n = *static_cast<Nesting*>(context);
    ++n.calls;
    // The first written piece of the outer transaction and of one nested in it run a
    // transaction of their own: two levels of nesting.
    if (direction != CYNOR_TRACE_WRITTEN || n.depth.load() >= 2) return;
    const int before = CYNORSetTraceCallback(nullptr, nullptr);
    ++n.depth;
    const int transaction = echoRead(n.handle);
    --n.depth;
    const int after = CYNORSetTraceCallback(nullptr, nullptr);
    const std::lock_guard guard(n.lock);
    n.transactions.push_back(transaction);
    n.setsBefore.push_back(before);
    n.setsAfter.push_back(after);
}

TEST(TraceCallback, ATransactionAndASetInsideACallbackAreRefusedAtEveryDepth) {
    Session session;
    ASSERT_TRUE(session.ready());
    Nesting n;
    n.handle = session.handle();
    ASSERT_EQ(CYNORSetTraceCallback(&nest, &n), CYNOR_OK);
    withinLimit([&] { EXPECT_EQ(echoRead(session.handle()), CYNOR_OK); });
    EXPECT_EQ(CYNORSetTraceCallback(nullptr, nullptr), CYNOR_OK);
    // The outer callback and the one nested in its transaction each ran one transaction.
    EXPECT_EQ(n.transactions, (std::vector<int>{CYNOR_OK, CYNOR_OK}));
    EXPECT_EQ(n.setsBefore, (std::vector<int>{1001, 1001}));
    EXPECT_EQ(n.setsAfter, (std::vector<int>{1001, 1001}));
    EXPECT_GE(n.calls.load(), 6);  // three frames written, their replies read
    // Outside every callback the thread may set it again.
    EXPECT_EQ(CYNORSetTraceCallback(&nest, &n), CYNOR_OK);
    EXPECT_EQ(CYNORSetTraceCallback(nullptr, nullptr), CYNOR_OK);
}

TEST(TraceCallback, NestingWhileAnotherThreadReplacesTheCallbackNeverHangs) {
    Session session;
    ASSERT_TRUE(session.ready());
    Nesting n;
    n.handle = session.handle();
    std::atomic<bool> stop{false};
    std::atomic<int> replaced{0};
    std::thread replacer([&] {
        while (!stop.load()) {
            EXPECT_EQ(CYNORSetTraceCallback(&nest, &n), CYNOR_OK);
            std::this_thread::sleep_for(1ms);
            EXPECT_EQ(CYNORSetTraceCallback(nullptr, nullptr), CYNOR_OK);
            ++replaced;
        }
    });
    withinLimit([&] {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(echoRead(session.handle()), CYNOR_OK);
    });
    stop = true;
    replacer.join();
    EXPECT_GT(replaced.load(), 0);
    const std::lock_guard guard(n.lock);
    for (const int result : n.setsBefore) EXPECT_EQ(result, 1001);
    for (const int result : n.setsAfter) EXPECT_EQ(result, 1001);
}

}  // namespace
