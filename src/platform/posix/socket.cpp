// TCP sockets on POSIX: non-blocking IPv4 stream sockets, a connect bounded by poll(), and the
// probe that watches a new connection for the peer closing it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/endpoint_text.h"
#include "common/last_error.h"
#include "cynor.h"
#include "platform/posix/deadline.h"
#include "platform/system_cause.h"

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
ConnectOutcome awaitConnect(int fd, std::uint32_t timeoutMs, const EndpointText& terminal) {
    pollfd watch{fd, POLLOUT, 0};
    const int ready = posix::pollUntil(&watch, 1, Deadline::after(timeoutMs));
    if (ready < 0) {
        noteSystemCause(CYNOR_E_WAIT_FAILED, errno, "waiting to connect to %s failed",
                        terminal.c_str());
        return ConnectOutcome::WaitFailed;
    }
    if (ready == 0) {
        noteCause(CYNOR_E_TIMEOUT, "connect to %s: no connection within %u ms", terminal.c_str(),
                  static_cast<unsigned>(timeoutMs));
        return ConnectOutcome::TimedOut;
    }
    const int error = socketError(fd);
    if (error != 0) {
        noteSystemCause(CYNOR_E_IO_FAILED, error, "connect to %s", terminal.c_str());
        return ConnectOutcome::Failed;
    }
    return ConnectOutcome::Connected;
}

// Watches the new connection for kCloseProbeMs for the peer closing it (its end of the stream,
// or a reset), whether or not it sent bytes first. Data alone does not end the watch.
ConnectOutcome probeForClose(int fd, const EndpointText& terminal) {
    pollfd watch{fd, POLLRDHUP, 0};
    const int ready = posix::pollUntil(&watch, 1, Deadline::after(kCloseProbeMs));
    constexpr short kClosed = POLLRDHUP | POLLHUP | POLLERR;
    if (ready > 0 && (watch.revents & kClosed) != 0) {
        noteCause(CYNOR_E_PEER_CLOSED, "connect to %s: the terminal closed the new connection",
                  terminal.c_str());
        return ConnectOutcome::PeerClosed;
    }
    return ConnectOutcome::Connected;
}

}  // namespace

NativeHandle createTcpSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        noteSystemCause(CYNOR_E_OPEN_FAILED, errno, "cannot create a TCP socket");
    }
    return posix::fromFd(fd);
}

bool bindSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port) {
    const sockaddr_in address = ipv4Address(ipv4, port);
    if (::bind(posix::toFd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
        noteSystemCause(CYNOR_E_BIND_FAILED, errno, "cannot bind to %s",
                        endpointText(ipv4, port).c_str());
        return false;
    }
    return true;
}

// Linux clamps a zero receive buffer to its minimum and would split replies into small
// pieces; the default buffer lets a reply sent at once be read at once.
void setReplyReceiveBuffer(NativeHandle) {}

ConnectOutcome connectSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port,
                             std::uint32_t timeoutMs, bool closeProbe) {
    const int fd = posix::toFd(socket);
    const sockaddr_in address = ipv4Address(ipv4, port);
    const EndpointText terminal = endpointText(ipv4, port);
    ConnectOutcome outcome = ConnectOutcome::Connected;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINPROGRESS || errno == EINTR) {
            outcome = awaitConnect(fd, timeoutMs, terminal);
        } else {
            noteSystemCause(CYNOR_E_IO_FAILED, errno, "connect to %s", terminal.c_str());
            outcome = ConnectOutcome::Failed;
        }
    }
    if (outcome == ConnectOutcome::Connected && closeProbe) {
        outcome = probeForClose(fd, terminal);
    }
    return outcome;
}

void shutdownSocket(NativeHandle socket) { ::shutdown(posix::toFd(socket), SHUT_RDWR); }

bool closeSocket(NativeHandle socket) { return ::close(posix::toFd(socket)) == 0; }

}  // namespace cynor::platform
