// SIGINT and SIGTERM as a stop request that long-running commands wait on: the signals are
// blocked in every thread and taken by one waiting thread, which wakes the sleepers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cynor::cli {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool stopped() const { return stopped_.load(); }
    // The signal that stopped the command (SIGINT or SIGTERM), 0 before one came.
    int signal() const { return signal_.load(); }
    // Waits for the duration or until a stop signal; false when stopped.
    bool sleepFor(std::chrono::milliseconds duration);

private:
    void waitForSignal();

    std::atomic<bool> stopped_{false};
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread waiter_;
};

}  // namespace cynor::cli
