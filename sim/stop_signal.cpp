/*
 * Sets the stop flag under the mutex before waking pausing threads and poll() callers, so that
 * whoever wakes finds it set.
 */
#include "stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace cynor::sim {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    wake_.notify_all();
    // The counter is never read back, so the descriptor stays readable for every poller.
    const std::uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]]
        auto written = ::write(fd_, &one, sizeof one);
}

bool StopSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopSignal::pauseFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so an earlier stop ends the pause at once, and a
    // spurious wakeup does not shorten it.
    if (duration.count() > 0) wake_.wait_for(lock, duration, [this] { return stopped_; });
    return !stopped_;
}

}  // namespace cynor::sim
