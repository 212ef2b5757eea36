// cynor-sim --state: the state file kept safe. The path is checked before anything is served;
// the state is written whole (a temporary file in the same folder, flushed and renamed over the
// old one, util/output_file.h) within an interval of a change and at the end, so a kill loses
// at most that interval and never leaves a torn file, and a failed write leaves the old state
// as it was.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "simulator.h"

namespace cynor::sim::program {

// Whether the state can be written at path: not a directory, a link the symlink rule refuses
// or a folder that takes no new file. False with the reason.
bool stateWritable(const std::string& path, std::string& error);

class StateKeeper {
public:
    // Writes the state at each interval in which the simulator served a request or made a
    // swipe; a failed write is reported on stderr and tried again at the next one.
    StateKeeper(Simulator& simulator, std::string path, std::chrono::milliseconds interval);
    ~StateKeeper();  // stops the periodic writes
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    // Writes the state now unless it is what was written last; false with the reason.
    bool save(std::string& error);

private:
    void run(std::chrono::milliseconds interval);
    // The simulator's activity: requests served and card numbers taken.
    std::uint64_t activity() const;

    Simulator& simulator_;
    const std::string path_;
    std::mutex saveMutex_;
    std::size_t lastHash_ = 0;
    bool written_ = false;
    std::uint64_t lastActivity_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace cynor::sim::program
