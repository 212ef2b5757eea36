#include "request_log.h"

namespace cynor::sim {

RequestLog::RequestLog(std::size_t capacity) : capacity_(capacity) {}

void RequestLog::record(const Request& request) {
    {
        std::lock_guard lock(mutex_);
        ++count_;
        if (capacity_ > 0) {
            if (ring_.size() < capacity_) {
                ring_.push_back(request);
            } else {
                // Assigning into the oldest slot reuses its buffers.
                ring_[next_] = request;
                next_ = (next_ + 1) % capacity_;
            }
        }
    }
    recorded_.notify_all();
}

template <typename F>
void RequestLog::forEachKept(F visit) const {
    for (std::size_t i = 0; i < ring_.size(); ++i) visit(ring_[(next_ + i) % ring_.size()]);
}

std::vector<Request> RequestLog::requests() const {
    std::lock_guard lock(mutex_);
    std::vector<Request> kept;
    kept.reserve(ring_.size());
    forEachKept([&](const Request& request) { kept.push_back(request); });
    return kept;
}

std::vector<std::vector<std::uint8_t>> RequestLog::frames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> kept;
    kept.reserve(ring_.size());
    forEachKept([&](const Request& request) { kept.push_back(request.raw); });
    return kept;
}

std::size_t RequestLog::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    ring_.clear();
    next_ = 0;
    count_ = 0;
}

bool RequestLog::waitFor(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return count_ >= count; });
}

void RequestLog::setCapacity(std::size_t capacity) {
    std::lock_guard lock(mutex_);
    std::vector<Request> kept;
    const std::size_t keep = std::min(capacity, ring_.size());
    kept.reserve(keep);
    for (std::size_t i = ring_.size() - keep; i < ring_.size(); ++i) {
        kept.push_back(std::move(ring_[(next_ + i) % ring_.size()]));
    }
    ring_ = std::move(kept);
    next_ = 0;
    capacity_ = capacity;
}

std::size_t RequestLog::capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

}  // namespace cynor::sim
