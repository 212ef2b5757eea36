#include "stream_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "frame_reader.h"

namespace cynor::sim {
namespace {

constexpr std::size_t kReadChunk = 4096;

using Clock = std::chrono::steady_clock;

enum class Wait { Ready, Stopped, Failed };

// Blocks until fd is ready for the events or stop is signalled.
Wait waitFor(int fd, short events, StopSignal& stop) {
    std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{stop.descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::Failed;
        if (fds[1].revents != 0) return Wait::Stopped;
        if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) return Wait::Ready;
    }
}

ssize_t writeSome(int fd, std::span<const std::uint8_t> bytes) {
    // A socket whose peer has gone must not raise SIGPIPE; a pty is not a socket.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK) return ::write(fd, bytes.data(), bytes.size());
    return sent;
}

// When the request being answered arrived, if replies are timed.
struct Timing {
    ExchangeHandler& handler;
    bool timed = false;
    Clock::time_point requestArrived{};
};

// Sends the reply as planned; false when the stream must be closed or stop was signalled.
bool deliver(int fd, const Delivery& delivery, StreamKind kind, StopSignal& stop,
             const Timing& timing) {
    if (delivery.silent) return true;
    if (delivery.closeConnection) return kind == StreamKind::Pty;
    if (!stop.pauseFor(delivery.firstByteDelay)) return false;
    if (timing.timed && !delivery.bytes.empty()) {
        timing.handler.noteReplyLatency(Clock::now() - timing.requestArrived);
    }
    const std::size_t total = delivery.bytes.size();
    const std::size_t pieces = static_cast<std::size_t>(delivery.pieces);
    const std::size_t pieceSize = total == 0 ? 0 : (total + pieces - 1) / pieces;
    const std::span<const std::uint8_t> bytes(delivery.bytes);
    for (std::size_t offset = 0; offset < total; offset += pieceSize) {
        if (offset > 0 && !stop.pauseFor(delivery.pieceDelay)) return false;
        const std::size_t count = std::min(pieceSize, total - offset);
        if (!writeAll(fd, bytes.subspan(offset, count), stop)) return false;
    }
    return true;
}

}  // namespace

bool writeAll(int fd, std::span<const std::uint8_t> bytes, StopSignal& stop) {
    while (!bytes.empty()) {
        const ssize_t sent = writeSome(fd, bytes);
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, stop) != Wait::Ready) return false;
            continue;
        }
        return false;
    }
    return true;
}

void serveStream(int fd, const StreamSettings& settings, ExchangeHandler& handler,
                 StopSignal& stop) {
    FrameReader reader(settings.pollingFamily);
    std::array<std::uint8_t, kReadChunk> chunk{};
    std::size_t discardedSoFar = 0;
    // The bytes dropped in front of a frame are counted before that frame is recorded, so that
    // whoever sees the frame arrive also sees them.
    const auto reportDiscarded = [&] {
        if (reader.discardedBytes() != discardedSoFar) {
            handler.countDiscarded(reader.discardedBytes() - discardedSoFar);
            discardedSoFar = reader.discardedBytes();
        }
    };
    for (;;) {
        if (waitFor(fd, POLLIN, stop) != Wait::Ready) return;
        const ssize_t received = ::read(fd, chunk.data(), chunk.size());
        if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (received <= 0) return;
        // A request completed by these bytes arrived when this read returned.
        Timing timing{handler};
        if (handler.timesReplies()) {
            timing.timed = true;
            timing.requestArrived = Clock::now();
        }
        reader.append(std::span(chunk).first(static_cast<std::size_t>(received)));
        bool keepServing = true;
        while (keepServing) {
            auto request = reader.next();
            reportDiscarded();
            if (!request) break;
            keepServing = deliver(fd, handler.exchange(*request), settings.kind, stop, timing);
        }
        if (!keepServing) return;
    }
}

}  // namespace cynor::sim
