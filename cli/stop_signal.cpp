#include "stop_signal.h"

#include <pthread.h>
#include <signal.h>

namespace cynor::cli {
namespace {

// SIGUSR1 only ends the waiting thread when the command finishes on its own.
sigset_t waitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

StopSignal::StopSignal() {
    const sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this] { waitForSignal(); });
}

StopSignal::~StopSignal() {
    // Without a stop signal the waiter is still in sigwait, and join would block forever unless
    // something ends it.
    if (!stopped_.load()) pthread_kill(waiter_.native_handle(), SIGUSR1);
    waiter_.join();
}

void StopSignal::waitForSignal() {
    const sigset_t set = waitedSignals();
    int received = 0;
    sigwait(&set, &received);
    if (received != SIGUSR1) signal_.store(received);
    {
        std::lock_guard lock(mutex_);
        stopped_.store(true);
    }
    wake_.notify_all();
}

bool StopSignal::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [this] { return stopped_.load(); });
    return !stopped_.load();
}

}  // namespace cynor::cli
