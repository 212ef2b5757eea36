#include "stream_set.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace cynor::sim {
namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void release(StreamControl& control) {
    if (control.thread.joinable()) control.thread.join();
    closeDescriptor(control.wakeFd);
}

}  // namespace

StreamSet::~StreamSet() { joinAll(); }

bool StreamSet::start(int fd, StreamSettings settings) {
    reapFinished();
    auto control = std::make_unique<StreamControl>();
    control->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard lock(mutex_);
    settings.index = started_;
    if (control->wakeFd >= 0) {
        StreamControl& served = *control;
        try {
            served.thread = std::thread(
                [this, &served, fd, settings] { serveStream(fd, settings, host_, served); });
        } catch (const std::system_error&) {
            // No thread could be had for it: the stream is refused by closing it.
        }
    }
    if (!control->thread.joinable()) {
        ::close(fd);
        if (settings.slave >= 0) ::close(settings.slave);
        closeDescriptor(control->wakeFd);
        return false;
    }
    ++started_;
    streams_.push_back(std::move(control));
    return true;
}

void StreamSet::reapFinished() {
    std::list<std::unique_ptr<StreamControl>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = streams_.begin(); it != streams_.end();) {
            const auto next = std::next(it);
            if ((*it)->finished.load()) finished.splice(finished.end(), streams_, it);
            it = next;
        }
    }
    for (auto& control : finished) release(*control);
}

void StreamSet::wakeAll() {
    std::lock_guard lock(mutex_);
    const std::uint64_t one = 1;
    for (const auto& stream : streams_) {
        if (!stream->finished.load()) [[maybe_unused]]
            auto written = ::write(stream->wakeFd, &one, sizeof one);
    }
}

bool StreamSet::allIdle() const {
    std::lock_guard lock(mutex_);
    return std::all_of(streams_.begin(), streams_.end(), [](const auto& stream) {
        return stream->idle.load() || stream->finished.load();
    });
}

std::uint32_t StreamSet::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void StreamSet::joinAll() {
    std::list<std::unique_ptr<StreamControl>> streams;
    {
        std::lock_guard lock(mutex_);
        streams.swap(streams_);
    }
    for (auto& control : streams) release(*control);
}

}  // namespace cynor::sim
