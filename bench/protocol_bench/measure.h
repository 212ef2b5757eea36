// What every part of the protocol benchmark measures with: wall and thread CPU clocks, order
// statistics of repeated runs, a start gate for many threads, resident memory and the
// descriptor limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace cynor::bench {

using WallClock = std::chrono::steady_clock;

double millisecondsBetween(WallClock::time_point from, WallClock::time_point to);

// CPU time of the calling thread (user + system), in microseconds.
double threadCpuMicroseconds();

// Wall and CPU time of one call on the calling thread.
struct Sample {
    double wallMs = 0;
    double cpuUs = 0;
};

template <typename Call>
Sample measure(Call&& call) {
    const double cpuStart = threadCpuMicroseconds();
    const auto wallStart = WallClock::now();
    call();
    const auto wallEnd = WallClock::now();
    return {millisecondsBetween(wallStart, wallEnd), threadCpuMicroseconds() - cpuStart};
}

// Order statistics of a set of values.
struct Summary {
    std::size_t count = 0;
    double median = 0;
    double p95 = 0;
    double mean = 0;
    double min = 0;
    double max = 0;
};

Summary summarize(std::vector<double> values);

// Releases many waiting threads at one moment: each calls arriveAndWait(), the releasing thread
// waits for all of them with waitForAll() and lets them go with release(), which returns the
// moment it did.
class StartGate {
public:
    explicit StartGate(std::size_t parties) : parties_(parties) {}
    void arriveAndWait();
    void waitForAll();
    WallClock::time_point release();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t parties_;
    std::size_t arrived_ = 0;
    bool open_ = false;
};

// Resident memory of this process in bytes, from /proc/self/statm.
std::size_t residentBytes();

// Raises the soft limit of open descriptors to at least wanted (up to the hard limit); returns
// the limit in force afterwards.
std::size_t raiseDescriptorLimit(std::size_t wanted);

}  // namespace cynor::bench
