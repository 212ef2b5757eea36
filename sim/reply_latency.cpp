/*
 * Sorts latencies into buckets that widen with the value, and estimates the median and 99th
 * percentile from the bucket counts. Threads may add at the same time; a summary or reset made
 * meanwhile is not one atomic step, so its figures can disagree by the samples just being added.
 */
#include "reply_latency.h"

#include <bit>

namespace cynor::sim {

std::size_t LatencyHistogram::bucketOf(std::uint64_t nanoseconds) {
    if (nanoseconds < kDirect) {
        return static_cast<std::size_t>(nanoseconds);
    }
    // The power of two below the value, and its next four bits.
    const int octave = 63 - std::countl_zero(nanoseconds);
    // For 1000 ns the octave is 9 (512), and 1000 >> 5 is 31, whose low four bits are 15; the
    // bucket is 16 + 5 * 16 + 15 = 111.
    const auto fraction = static_cast<std::size_t>((nanoseconds >> (octave - 4)) & 0x0F);
    return kDirect + static_cast<std::size_t>(octave - 4) * kPerOctave + fraction;
}

double LatencyHistogram::middleOf(std::size_t bucket) {
    if (bucket < kDirect) {
        return static_cast<double>(bucket);
    }
    const std::size_t octave = (bucket - kDirect) / kPerOctave + 4;
    const std::size_t fraction = (bucket - kDirect) % kPerOctave;
    const double unit = static_cast<double>(std::uint64_t{1} << (octave - 4));
    // Undoes bucketOf: bucket 111 gives octave 9, fraction 15 and unit 32, so 31.5 * 32 = 1008 ns,
    // the middle of 992 to 1023.
    return (static_cast<double>(16 + fraction) + 0.5) * unit;
}

void LatencyHistogram::add(std::chrono::nanoseconds latency) {
    // A negative latency counts as 0; cast directly it would become a huge value.
    const auto nanoseconds = static_cast<std::uint64_t>(latency.count() < 0 ? 0 : latency.count());
    buckets_[bucketOf(nanoseconds)].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    totalNs_.fetch_add(nanoseconds, std::memory_order_relaxed);
    std::uint64_t seen = maxNs_.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once another thread has stored a maximum at
    // least as large.
    while (nanoseconds > seen &&
           !maxNs_.compare_exchange_weak(seen, nanoseconds, std::memory_order_relaxed)) {
    }
}

ReplyLatency LatencyHistogram::summary() const {
    ReplyLatency latency;
    latency.count = count_.load(std::memory_order_relaxed);
    if (latency.count == 0) {
        return latency;
    }
    latency.meanUs = static_cast<double>(totalNs_.load(std::memory_order_relaxed)) /
                     static_cast<double>(latency.count) / 1000.0;
    latency.maxUs = static_cast<double>(maxNs_.load(std::memory_order_relaxed)) / 1000.0;
    // The buckets that hold the median and the 99th percentile.
    const std::uint64_t medianRank = (latency.count + 1) / 2;
    // Of 200 samples the ranks are 100 and 198. Below 100 samples this is the last rank, the
    // bucket of the largest sample.
    const std::uint64_t p99Rank = latency.count - latency.count / 100;
    std::uint64_t seen = 0;
    bool medianFound = false;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        seen += buckets_[bucket].load(std::memory_order_relaxed);
        if (!medianFound && seen >= medianRank) {
            latency.p50Us = middleOf(bucket) / 1000.0;
            medianFound = true;
        }
        if (seen >= p99Rank) {
            latency.p99Us = middleOf(bucket) / 1000.0;
            break;
        }
    }
    return latency;
}

void LatencyHistogram::reset() {
    for (auto& bucket : buckets_) {
        bucket.store(0, std::memory_order_relaxed);
    }
    count_.store(0, std::memory_order_relaxed);
    totalNs_.store(0, std::memory_order_relaxed);
    maxNs_.store(0, std::memory_order_relaxed);
}

}  // namespace cynor::sim
