#include "state_keeper.h"

#include <cstdio>
#include <functional>

#include "state_file.h"
#include "util/output_file.h"

namespace cynor::sim::program {

bool stateWritable(const std::string& path, std::string& error) {
    try {
        // A temporary file in the target's folder, removed again: what every save needs.
        util::WholeFile probe(path);
        return true;
    } catch (const util::OutputFileError& failure) {
        error = path + ": cannot be written (" + failure.what() + ")";
        return false;
    }
}

StateKeeper::StateKeeper(Simulator& simulator, std::string path, std::chrono::milliseconds interval)
    : simulator_(simulator), path_(std::move(path)), lastActivity_(activity()) {
    thread_ = std::thread([this, interval] { run(interval); });
}

StateKeeper::~StateKeeper() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t StateKeeper::activity() const {
    return simulator_.receivedCount() + simulator_.nextSyntheticCard();
}

bool StateKeeper::save(std::string& error) {
    std::lock_guard lock(saveMutex_);
    const std::string text = stateText(simulator_);
    const std::size_t hash = std::hash<std::string>{}(text);
    if (written_ && hash == lastHash_) return true;
    if (!writeStateText(path_, text, error)) return false;
    lastHash_ = hash;
    written_ = true;
    return true;
}

void StateKeeper::run(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval, [this] { return stopped_; })) {
        const std::uint64_t now = activity();
        if (now == lastActivity_) continue;
        std::string error;
        if (save(error)) {
            lastActivity_ = now;
        } else {
            std::fprintf(stderr, "cynor-sim: %s\n", error.c_str());
        }
    }
}

}  // namespace cynor::sim::program
