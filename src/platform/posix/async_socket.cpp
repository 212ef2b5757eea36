// Socket receives and sends on non-blocking sockets: tried at once at the start, carried on
// by the wait with poll() when the socket is not ready; and the drain that discards what is
// waiting. Sends never raise SIGPIPE: a connection the peer reset is an error of the send.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix/async_state.h"

namespace cynor::platform {
namespace posix {
namespace {

enum class Attempt { Done, NotReady, Failed };

// One try at moving bytes; on Done the count holds what moved (0 on a closed connection).
Attempt attemptTransfer(IoState& io, int& error) {
    const ssize_t moved =
        io.kind == IoKind::SocketReceive
            ? ::recv(io.fd, io.readTarget, io.length, MSG_DONTWAIT)
            : ::send(io.fd, io.writeSource, io.length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (moved >= 0) {
        io.count = static_cast<std::size_t>(moved);
        return Attempt::Done;
    }
    error = errno;
    return isTransientError(error) ? Attempt::NotReady : Attempt::Failed;
}

IoStart startTransfer(IoState& io, int& error) {
    error = 0;
    switch (attemptTransfer(io, error)) {
        case Attempt::Done:
            io.phase = IoPhase::Completed;
            return IoStart::Completed;
        case Attempt::NotReady:
            error = 0;
            io.phase = IoPhase::Pending;
            return IoStart::Pending;
        case Attempt::Failed:
            break;
    }
    io.phase = IoPhase::Idle;
    return IoStart::Failed;
}

}  // namespace

bool continueSocketTransfer(IoState& io, const Deadline& callerDeadline) {
    const short wanted = io.kind == IoKind::SocketReceive ? POLLIN : POLLOUT;
    for (;;) {
        pollfd watch{io.fd, wanted, 0};
        const int ready = pollUntil(&watch, 1, callerDeadline);
        if (ready == 0) {
            return false;
        }
        if (ready < 0 || (watch.revents & POLLNVAL)) {
            io.phase = IoPhase::Errored;
            return true;
        }
        int error = 0;
        switch (attemptTransfer(io, error)) {
            case Attempt::Done:
                io.phase = IoPhase::Completed;
                return true;
            case Attempt::Failed:
                io.phase = IoPhase::Errored;
                return true;
            case Attempt::NotReady:
                break;
        }
    }
}

// Drains in pieces of this size, and at most this much in one drain.
constexpr std::size_t kDrainPiece = 4096;
constexpr std::size_t kLongestDrain = 1024 * 1024;

}  // namespace posix

std::size_t drainSocket(NativeHandle socket) {
    const int fd = posix::toFd(socket);
    std::array<std::uint8_t, posix::kDrainPiece> scratch{};
    std::size_t discarded = 0;
    // As long as bytes are waiting, and no more than a bound, so that a peer that keeps sending
    // cannot hold the drain.
    while (discarded < posix::kLongestDrain) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0) {
            break;
        }
        const std::size_t wanted = std::min(
            {scratch.size(), static_cast<std::size_t>(waiting), posix::kLongestDrain - discarded});
        const ssize_t got = ::recv(fd, scratch.data(), wanted, MSG_DONTWAIT);
        if (got > 0) {
            discarded += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return discarded;
}

bool isConnectionReset(int error) {
    return error == ECONNRESET || error == EPIPE || error == ECONNABORTED;
}

IoStart startSocketReceive(AsyncIo& record, NativeHandle socket, std::span<std::uint8_t> buffer,
                           int& error) {
    posix::IoState& io = record.state<posix::IoState>();
    io = posix::IoState{};
    io.kind = posix::IoKind::SocketReceive;
    io.fd = posix::toFd(socket);
    io.readTarget = buffer.data();
    io.length = buffer.size();
    return posix::startTransfer(io, error);
}

IoStart startSocketSend(AsyncIo& record, NativeHandle socket, std::span<const std::uint8_t> bytes,
                        int& error) {
    posix::IoState& io = record.state<posix::IoState>();
    io = posix::IoState{};
    io.kind = posix::IoKind::SocketSend;
    io.fd = posix::toFd(socket);
    io.writeSource = bytes.data();
    io.length = bytes.size();
    return posix::startTransfer(io, error);
}

}  // namespace cynor::platform
