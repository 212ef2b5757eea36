#include "stop_flag.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace cynor::gateway {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);  // ends the waiting thread when the gateway stops on its own
    return set;
}

}  // namespace

struct SignalStop::Impl {
    std::thread waiter;
};

SignalStop::SignalStop(StopFlag& flag) : flag_(flag), impl_(new Impl) {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    impl_->waiter = std::thread([this] {
        const sigset_t waited = stopSignals();
        int received = 0;
        sigwait(&waited, &received);
        if (received != SIGUSR1) signal_.store(received);
        flag_.request();
    });
}

SignalStop::~SignalStop() {
    pthread_kill(impl_->waiter.native_handle(), SIGUSR1);
    impl_->waiter.join();
    delete impl_;
}

}  // namespace cynor::gateway
