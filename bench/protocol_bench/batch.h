// Many threads released together, each running its share of a batch: the batch time runs from
// the release to the end of the last thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "measure.h"

namespace cynor::bench {

struct Batch {
    double seconds = 0;
    int failures = 0;
};

// Runs work(i) on n threads released together; the batch ends with the last thread.
template <typename Work>
Batch runBatch(std::size_t n, Work work) {
    StartGate gate(n);
    std::vector<WallClock::time_point> ends(n);
    std::vector<int> failures(n, 0);
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            gate.arriveAndWait();
            failures[i] = work(i);
            ends[i] = WallClock::now();
        });
    }
    gate.waitForAll();
    const auto start = gate.release();
    for (std::thread& thread : threads) {
        thread.join();
    }
    Batch batch;
    for (std::size_t i = 0; i < n; ++i) {
        batch.seconds = std::max(batch.seconds, millisecondsBetween(start, ends[i]) / 1000.0);
        batch.failures += failures[i];
    }
    return batch;
}

}  // namespace cynor::bench
