#include "synthetic_swipes.h"

#include <ctime>
#include <string>

#include "packed_time.h"

namespace cynor::sim::program {

std::uint32_t packedNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return packTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec);
}

SyntheticSwipes::SyntheticSwipes(Simulator& simulator, std::chrono::milliseconds interval)
    : thread_([this, &simulator, interval] { run(simulator, interval); }) {}

SyntheticSwipes::~SyntheticSwipes() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SyntheticSwipes::run(Simulator& simulator, std::chrono::milliseconds interval) {
    auto next = std::chrono::steady_clock::now() + interval;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_until(lock, next, [this] { return stopped_; })) {
        next += interval;
        const std::uint32_t stamp = packedNow();
        const std::string card = std::to_string(simulator.takeSyntheticCard());
        for (Terminal* terminal : simulator.terminals()) {
            terminal->swipeCard(stamp, card, kMostWaitingSwipes);
        }
    }
}

}  // namespace cynor::sim::program
