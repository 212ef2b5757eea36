/*
 * Gives the benchmark its clocks, run statistics, thread gate and process queries. The gate keeps
 * its arrival count and open flag under one mutex and one condition variable, so every change
 * wakes all waiters and each rechecks its own condition. A releasing thread has to call waitForAll
 * before release, because release itself does not look at the arrivals. The memory and descriptor
 * queries report failure as 0.
 */
#include "measure.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace cynor::bench {

double millisecondsBetween(WallClock::time_point from, WallClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double threadCpuMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

namespace {

// The value below which the given fraction of the sorted values lies (nearest rank).
double rank(const std::vector<double>& sorted, double fraction) {
    const double position = std::ceil(fraction * static_cast<double>(sorted.size()));
    const std::size_t index = position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
    // The values must not be empty, or size() - 1 would wrap. Ten values and 0.95 give ceil(9.5) =
    // 10, so index 9, the largest.
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

Summary summarize(std::vector<double> values) {
    Summary summary;
    if (values.empty()) {
        return summary;
    }
    std::sort(values.begin(), values.end());
    summary.count = values.size();
    const std::size_t middle = values.size() / 2;
    summary.median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    summary.p95 = rank(values, 0.95);
    summary.mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    summary.min = values.front();
    summary.max = values.back();
    return summary;
}

void StartGate::arriveAndWait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
}

void StartGate::waitForAll() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return arrived_ >= parties_; });
}

WallClock::time_point StartGate::release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    // Taken while the mutex is still held: no waiter can leave its wait before this moment, so no
    // thread's work starts ahead of the returned time.
    const auto now = WallClock::now();
    changed_.notify_all();
    return now;
}

std::size_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int fields = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    if (fields != 2) {
        return 0;
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t raiseDescriptorLimit(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < wanted) {
        // The request is capped at the hard limit, and reading the limit back returns what is
        // really in force even if the raise was refused.
        limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace cynor::bench
