// TCP sockets on POSIX: non-blocking IPv4 stream sockets, a connect bounded by poll(), and the
// probe that watches a new connection for the peer closing it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix/deadline.h"

namespace cynor::platform {
namespace {

using posix::Deadline;

constexpr std::uint32_t kCloseProbeMs = 1000;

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

// True when the peer has closed the connection (or reset it) and nothing is left to read.
bool peerHasClosed(int fd) {
    std::array<char, 1> probe{};
    const ssize_t peeked = ::recv(fd, probe.data(), probe.size(), MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Watches the new connection for up to 1000 ms for the peer closing it. Data from the peer is
// no close: the rest of the probe time is then simply waited out.
ConnectOutcome probeForClose(int fd) {
    const Deadline deadline = Deadline::after(kCloseProbeMs);
    pollfd watch{fd, POLLRDHUP, 0};
    const int ready = posix::pollUntil(&watch, 1, deadline);
    if (ready > 0 && peerHasClosed(fd)) {
        return ConnectOutcome::PeerClosed;
    }
    if (ready > 0) {
        posix::pollUntil(nullptr, 0, deadline);
    }
    return ConnectOutcome::Connected;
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
