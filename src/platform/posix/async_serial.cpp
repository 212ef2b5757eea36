// Serial reads and writes under the port's completion rules (platform.h): a read completes when
// the requested bytes arrived, a short interval after a byte with no further byte, or after a
// total time that grows with the bytes requested; a write completes within its total time with
// what could be sent.
// A line whose far side hung up (POLLHUP, EIO) is a line on which nothing arrives: the wait
// then sleeps instead of polling it again, so no loop spins.
#include <unistd.h>

#include <cerrno>

#include "platform/posix/async_state.h"

namespace cynor::platform {
namespace posix {
namespace {

constexpr auto kReadIntervalLimit = std::chrono::milliseconds(kSerialReadIntervalMs);
constexpr auto kReadTotalConstant = std::chrono::milliseconds(kSerialReadTotalMs);
constexpr auto kReadTotalPerByte = std::chrono::milliseconds(kSerialReadPerByteMs);
constexpr auto kWriteTotalConstant = std::chrono::milliseconds(kSerialWriteTotalMs);

bool complete(IoState& io) {
    io.phase = IoPhase::Completed;
    return true;
}

// When the read completes with what has arrived so far, if nothing more comes.
Deadline readCompletion(const IoState& io) {
    const auto total =
        io.started + kReadTotalConstant + kReadTotalPerByte * static_cast<long long>(io.length);
    Deadline completion = Deadline::at(total);
    if (io.count > 0) {
        completion = completion.earliest(Deadline::at(io.lastByte + kReadIntervalLimit));
    }
    return completion;
}

// Takes what the port holds into the rest of the caller's buffer.
void takeArrivedBytes(IoState& io) {
    const ssize_t got = ::read(io.fd, io.readTarget + io.count, io.length - io.count);
    if (got > 0) {
        io.count += static_cast<std::size_t>(got);
        io.lastByte = Clock::now();
    } else if (got == 0 || !isTransientError(errno)) {
        io.lineSilent = true;
    }
}

// Takes what already waits, without waiting: an empty raw line reads as 0 bytes, so the port is
// read only once poll() says it holds bytes or has hung up.
void takeWaitingBytes(IoState& io) {
    pollfd watch{io.fd, POLLIN, 0};
    if (::poll(&watch, 1, 0) <= 0) {
        return;
    }
    if (watch.revents & POLLIN) {
        takeArrivedBytes(io);
    } else if (watch.revents & (POLLHUP | POLLERR)) {
        io.lineSilent = true;
    }
}

// Sends what the port accepts of the rest; false when the line cannot take more.
bool sendMore(IoState& io) {
    const ssize_t sent = ::write(io.fd, io.writeSource + io.count, io.length - io.count);
    if (sent > 0) {
        io.count += static_cast<std::size_t>(sent);
        return true;
    }
    return sent < 0 && isTransientError(errno);
}

}  // namespace

bool continueSerialRead(IoState& io, const Deadline& callerDeadline) {
    for (;;) {
        if (io.count == io.length) {
            return complete(io);
        }
        const auto now = Clock::now();
        const Deadline completion = readCompletion(io);
        if (completion.passed(now)) {
            return complete(io);
        }
        if (callerDeadline.passed(now)) {
            return false;
        }
        const Deadline until = completion.earliest(callerDeadline);
        pollfd watch{io.fd, POLLIN, 0};
        const int ready =
            io.lineSilent ? pollUntil(nullptr, 0, until) : pollUntil(&watch, 1, until);
        if (ready < 0) {
            io.phase = IoPhase::Errored;
            return true;
        }
        if (ready == 0) {
            continue;
        }
        if (watch.revents & POLLNVAL) {
            io.phase = IoPhase::Errored;
            return true;
        }
        if (watch.revents & POLLIN) {
            takeArrivedBytes(io);
        } else if (watch.revents & (POLLHUP | POLLERR)) {
            io.lineSilent = true;
        }
    }
}

bool continueSerialWrite(IoState& io, const Deadline& callerDeadline) {
    const Deadline completion = Deadline::at(io.started + kWriteTotalConstant);
    for (;;) {
        if (io.count == io.length) {
            return complete(io);
        }
        const auto now = Clock::now();
        if (completion.passed(now)) {
            return complete(io);
        }
        if (callerDeadline.passed(now)) {
            return false;
        }
        pollfd watch{io.fd, POLLOUT, 0};
        const int ready = pollUntil(&watch, 1, completion.earliest(callerDeadline));
        if (ready < 0 || (watch.revents & POLLNVAL)) {
            io.phase = IoPhase::Errored;
            return true;
        }
        if (ready == 0) {
            continue;
        }
        if ((watch.revents & POLLOUT) && sendMore(io)) {
            continue;
        }
        // A line that cannot take more bytes ends the write with what was sent.
        return complete(io);
    }
}

}  // namespace posix

IoStart startSerialRead(AsyncIo& record, NativeHandle port, std::span<std::uint8_t> buffer,
                        int& error) {
    posix::IoState& io = record.state<posix::IoState>();
    io = posix::IoState{};
    io.kind = posix::IoKind::SerialRead;
    io.fd = posix::toFd(port);
    io.readTarget = buffer.data();
    io.length = buffer.size();
    io.started = posix::Clock::now();
    io.lastByte = io.started;
    io.phase = posix::IoPhase::Pending;
    error = 0;
    // What already waits is taken at the start, as the port does: its interval runs from here,
    // not from the wait that follows the pause after a pending start.
    if (io.length > 0) {
        posix::takeWaitingBytes(io);
    }
    if (io.count == io.length) {
        io.phase = posix::IoPhase::Completed;
        return IoStart::Completed;
    }
    return IoStart::Pending;
}

IoStart startSerialWrite(AsyncIo& record, NativeHandle port, std::span<const std::uint8_t> bytes,
                         int& error) {
    posix::IoState& io = record.state<posix::IoState>();
    io = posix::IoState{};
    io.kind = posix::IoKind::SerialWrite;
    io.fd = posix::toFd(port);
    io.writeSource = bytes.data();
    io.length = bytes.size();
    io.started = posix::Clock::now();
    error = 0;
    if (io.length == 0) {
        io.phase = posix::IoPhase::Completed;
        return IoStart::Completed;
    }
    const ssize_t sent = ::write(io.fd, io.writeSource, io.length);
    if (sent < 0 && !posix::isTransientError(errno)) {
        error = errno;
        return IoStart::Failed;
    }
    io.count = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (io.count == io.length) {
        io.phase = posix::IoPhase::Completed;
        return IoStart::Completed;
    }
    io.phase = posix::IoPhase::Pending;
    return IoStart::Pending;
}

}  // namespace cynor::platform
