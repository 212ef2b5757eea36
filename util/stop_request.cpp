#include "util/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace cynor::util {
namespace {

// SIGUSR1 only ends the waiting thread when the program finishes on its own.
sigset_t waitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void StopRequest::request() {
    {
        std::lock_guard lock(mutex_);
        requested_.store(true);
    }
    wake_.notify_all();
}

bool StopRequest::waitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, duration, [this] { return requested_.load(); });
}

void StopRequest::wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return requested_.load(); });
}

SignalStop::SignalStop(StopRequest& stop) : stop_(stop) {
    const sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this] { waitForSignal(); });
}

SignalStop::~SignalStop() {
    if (!waited_.load()) pthread_kill(waiter_.native_handle(), SIGUSR1);
    waiter_.join();
}

void SignalStop::waitForSignal() {
    const sigset_t set = waitedSignals();
    int received = 0;
    sigwait(&set, &received);
    waited_.store(true);
    if (received == SIGUSR1) return;
    signal_.store(received);
    stop_.request();
}

}  // namespace cynor::util
