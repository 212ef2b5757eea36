// The gateway's stop request: set once by SIGTERM or SIGINT (or a test), seen by every thread,
// and waits that end early when it is set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cynor::gateway {

class StopFlag {
public:
    void request() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
    }
    bool requested() const { return stopped_.load(); }
    // Waits for the duration or the stop; true when the stop came.
    bool waitFor(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, duration, [this] { return stopped_.load(); });
    }

private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Blocks SIGTERM and SIGINT in every thread started after it and turns them into a stop
// request, on a thread of its own.
class SignalStop {
public:
    explicit SignalStop(StopFlag& flag);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;
    // The signal that stopped the gateway, 0 when none did.
    int signal() const { return signal_.load(); }

private:
    struct Impl;
    StopFlag& flag_;
    std::atomic<int> signal_{0};
    Impl* impl_;
};

}  // namespace cynor::gateway
