// Input taken as it arrives: poll() for the first byte, then one non-blocking read of what the
// port or socket holds.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/async_state.h"

namespace cynor::platform {
namespace {

ssize_t readWhatArrived(int fd, InputSource source, std::span<std::uint8_t> buffer) {
    return source == InputSource::Socket ? ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)
                                         : ::read(fd, buffer.data(), buffer.size());
}

}  // namespace

InputTake takeArrivedInput(NativeHandle handle, InputSource source, std::span<std::uint8_t> buffer,
                           std::size_t& count, std::uint32_t timeoutMs, int& error) {
    const int fd = posix::toFd(handle);
    const posix::Deadline deadline = posix::Deadline::after(timeoutMs);
    count = 0;
    error = 0;
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        const int ready = posix::pollUntil(&watch, 1, deadline);
        if (ready < 0) {
            error = errno;
            return InputTake::Failed;
        }
        if (ready == 0) {
            return InputTake::TimedOut;
        }
        if (watch.revents & POLLNVAL) {
            error = EBADF;
            return InputTake::Failed;
        }
        const ssize_t got = readWhatArrived(fd, source, buffer);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return InputTake::Bytes;
        }
        if (got == 0) {
            return InputTake::Closed;
        }
        if (posix::isTransientError(errno)) {
            continue;
        }
        // A pseudo-terminal whose other side is gone reports EIO: a line on which nothing
        // arrives any more.
        if (source == InputSource::SerialPort && errno == EIO) {
            return InputTake::Closed;
        }
        error = errno;
        return InputTake::Failed;
    }
}

}  // namespace cynor::platform
