// The streams one server serves, from every endpoint: each on a thread of its own, started
// under a guard (a stream that gets no thread or no wake descriptor is closed, never left
// half-served), reaped once it has finished, woken when the behaviour changes, and joined
// when the server stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

#include "served_stream.h"

namespace cynor::sim {

class StreamSet {
public:
    explicit StreamSet(StreamHost& host) : host_(host) {}
    ~StreamSet();  // joins; call after the stop signal
    StreamSet(const StreamSet&) = delete;
    StreamSet& operator=(const StreamSet&) = delete;

    // Serves fd (and the settings' slave) on a new thread; false, with both closed, when no
    // thread or wake descriptor could be had. Finished streams are reaped first.
    bool start(int fd, StreamSettings settings);
    // Joins the threads of the streams that have finished and frees what they held.
    void reapFinished();
    // Wakes every live stream, so that it takes a changed behaviour.
    void wakeAll();
    // True when no live stream has anything planned left to send.
    bool allIdle() const;
    // How many streams have been started.
    std::uint32_t started() const;
    // Joins every stream; call once the stop signal is given.
    void joinAll();

private:
    StreamHost& host_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<StreamControl>> streams_;
    std::uint32_t started_ = 0;
};

}  // namespace cynor::sim
