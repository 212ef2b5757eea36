// cynor-sim --events-every: a card swipe stamped with the host's time on every terminal at each
// interval, with card numbers counting up from the simulator's next synthetic card (which the
// state file keeps, so they go on across restarts).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "simulator.h"

namespace cynor::sim::program {

// A terminal holding this many swipes not yet collected gets no more until a host collects some.
inline constexpr std::size_t kMostWaitingSwipes = 1000;

// The packed timestamp of the host's local time now.
std::uint32_t packedNow();

class SyntheticSwipes {
public:
    SyntheticSwipes(Simulator& simulator, std::chrono::milliseconds interval);
    ~SyntheticSwipes();  // stops the swipes
    SyntheticSwipes(const SyntheticSwipes&) = delete;
    SyntheticSwipes& operator=(const SyntheticSwipes&) = delete;

private:
    void run(Simulator& simulator, std::chrono::milliseconds interval);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace cynor::sim::program
