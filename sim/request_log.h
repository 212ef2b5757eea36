// The request frames a server received, in order of arrival: a ring of the newest ones (its
// size is the server's option) and the count of all of them, so that a long run keeps its
// memory flat. Tests read it; waiting for frames counts every frame received, kept or not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "frames.h"

namespace cynor::sim {

class RequestLog {
public:
    // Room for this many requests by default.
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit RequestLog(std::size_t capacity = kDefaultCapacity);

    void record(const Request& request);
    // The requests kept, oldest first, and their frames.
    std::vector<Request> requests() const;
    std::vector<std::vector<std::uint8_t>> frames() const;
    // Every request received since the last clear, kept or not.
    std::size_t count() const;
    void clear();
    // Waits until count() is at least `count`; false on time-out.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout) const;
    // Keeps at most `capacity` requests from now on (0: none); the newest stay.
    void setCapacity(std::size_t capacity);
    std::size_t capacity() const;

private:
    template <typename F>
    void forEachKept(F visit) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::size_t capacity_;
    std::vector<Request> ring_;
    std::size_t next_ = 0;  // where the next request goes once the ring is full
    std::size_t count_ = 0;
};

}  // namespace cynor::sim
