// TCP sockets on POSIX: non-blocking IPv4 stream sockets, a connect bounded by poll(), and the
// probe that watches a new connection for the peer closing it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/deadline.h"

namespace cynor::platform {
namespace {

using posix::Deadline;

sockaddr_in ipv4Address(std::uint32_t ipv4, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = ipv4;
    return address;
}

int socketError(int fd) {
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

// Waits for a non-blocking connect to finish and reports how it ended.
ConnectOutcome awaitConnect(int fd, std::uint32_t timeoutMs) {
    pollfd watch{fd, POLLOUT, 0};
    const int ready = posix::pollUntil(&watch, 1, Deadline::after(timeoutMs));
    if (ready < 0) {
        return ConnectOutcome::WaitFailed;
    }
    if (ready == 0) {
        return ConnectOutcome::TimedOut;
    }
    return socketError(fd) == 0 ? ConnectOutcome::Connected : ConnectOutcome::Failed;
}

// Watches the new connection for kCloseProbeMs for the peer closing it (its end of the stream,
// or a reset), whether or not it sent bytes first. Data alone does not end the watch.
ConnectOutcome probeForClose(int fd) {
    pollfd watch{fd, POLLRDHUP, 0};
    const int ready = posix::pollUntil(&watch, 1, Deadline::after(kCloseProbeMs));
    constexpr short kClosed = POLLRDHUP | POLLHUP | POLLERR;
    return ready > 0 && (watch.revents & kClosed) != 0 ? ConnectOutcome::PeerClosed
                                                       : ConnectOutcome::Connected;
}

}  // namespace

NativeHandle createTcpSocket() {
    return posix::fromFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

bool bindSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port) {
    const sockaddr_in address = ipv4Address(ipv4, port);
    return ::bind(posix::toFd(socket), reinterpret_cast<const sockaddr*>(&address),
                  sizeof(address)) == 0;
}

// Linux clamps a zero receive buffer to its minimum and would split replies into small
// pieces; the default buffer lets a reply sent at once be read at once.
void setReplyReceiveBuffer(NativeHandle) {}

ConnectOutcome connectSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port,
                             std::uint32_t timeoutMs, bool closeProbe) {
    const int fd = posix::toFd(socket);
    const sockaddr_in address = ipv4Address(ipv4, port);
    ConnectOutcome outcome = ConnectOutcome::Connected;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        outcome = (errno == EINPROGRESS || errno == EINTR) ? awaitConnect(fd, timeoutMs)
                                                           : ConnectOutcome::Failed;
    }
    if (outcome == ConnectOutcome::Connected && closeProbe) {
        outcome = probeForClose(fd);
    }
    return outcome;
}

void shutdownSocket(NativeHandle socket) { ::shutdown(posix::toFd(socket), SHUT_RDWR); }

bool closeSocket(NativeHandle socket) { return ::close(posix::toFd(socket)) == 0; }

}  // namespace cynor::platform
