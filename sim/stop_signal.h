// A one-way stop flag that wakes every thread of the simulator: threads blocked in poll() see
// the descriptor become readable, threads pausing between reply pieces wake from their wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cynor::sim {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Readable once stop() has been called; poll it next to the descriptors a thread serves.
    int descriptor() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    void stop();
    bool stopped() const;

    // Pauses for the duration; false when stopped before or during the pause.
    bool pauseFor(std::chrono::milliseconds duration);

private:
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

}  // namespace cynor::sim
