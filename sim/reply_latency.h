// The simulator's own reply latency: from the moment the read that completed a request returned
// to the moment the first byte of its reply went to the stream. A histogram of atomic counters,
// so that every served stream adds to it without a lock; 16 buckets per power of two keep each
// figure within about 6 %.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace cynor::sim {

struct ReplyLatency {
    std::uint64_t count = 0;
    double meanUs = 0;
    double p50Us = 0;
    double p99Us = 0;
    double maxUs = 0;
};

class LatencyHistogram {
public:
    void add(std::chrono::nanoseconds latency);
    ReplyLatency summary() const;
    void reset();

private:
    static constexpr std::size_t kDirect = 16;  // 0 to 15 ns, one bucket each
    static constexpr std::size_t kPerOctave = 16;
    static constexpr std::size_t kBuckets = kDirect + (64 - 4) * kPerOctave;

    static std::size_t bucketOf(std::uint64_t nanoseconds);
    static double middleOf(std::size_t bucket);

    std::array<std::atomic<std::uint64_t>, kBuckets> buckets_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> totalNs_{0};
    std::atomic<std::uint64_t> maxNs_{0};
};

}  // namespace cynor::sim
