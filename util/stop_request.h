// A stop request seen by every thread of a long-running program, with waits that end early when
// it comes; and SIGINT and SIGTERM turned into that request on a thread of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cynor::util {

class StopRequest {
public:
    void request();
    bool requested() const { return requested_.load(); }
    // Waits for the duration or the request; true when the request came.
    bool waitFor(std::chrono::milliseconds duration);
    // Waits for the request however long it takes.
    void wait();

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Blocks SIGINT and SIGTERM in this thread and in every thread started after it, and makes the
// first one that comes a request on the given StopRequest. Make it before the program starts
// its threads.
class SignalStop {
public:
    explicit SignalStop(StopRequest& stop);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The signal that made the request (SIGINT or SIGTERM), 0 while none came.
    int signal() const { return signal_.load(); }

private:
    void waitForSignal();

    StopRequest& stop_;
    std::atomic<int> signal_{0};
    std::atomic<bool> waited_{false};
    std::thread waiter_;
};

}  // namespace cynor::util
