#include "tcp_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace cynor::sim {
namespace {

// Room for every connection a host may open at once (1023 TCP channels, more for several hosts);
// the kernel caps it at net.core.somaxconn. A full queue drops connects, which then wait for a
// SYN retransmission (1 s, then 3 s).
constexpr int kListenBacklog = 4096;
// A connection that cannot be accepted for want of descriptors or memory stays queued and keeps
// the listener readable; the loop pauses this long before it tries again instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

bool lacksResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int openListener(const std::string& address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        closeDescriptor(fd);
    }
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
    return ntohs(bound.sin_port);
}

}  // namespace

TcpEndpoint::TcpEndpoint(StreamSet& streams, StopSignal& stop, const std::atomic<bool>& dropNew)
    : streams_(streams), stop_(stop), dropNew_(dropNew) {}

TcpEndpoint::~TcpEndpoint() {
    if (acceptor_.joinable()) acceptor_.join();
    closeDescriptor(listener_);
}

std::uint16_t TcpEndpoint::start(const std::string& address, std::uint16_t port,
                                 const TcpSettings& settings) {
    settings_ = settings;
    listener_ = openListener(address, port);
    if (listener_ < 0) return 0;
    const std::uint16_t chosen = boundPort(listener_);
    if (chosen == 0) {
        closeDescriptor(listener_);
        return 0;
    }
    try {
        acceptor_ = std::thread([this] { acceptLoop(); });
    } catch (const std::system_error&) {
        closeDescriptor(listener_);
        return 0;
    }
    return chosen;
}

void TcpEndpoint::acceptLoop() {
    std::array<pollfd, 2> fds{pollfd{listener_, POLLIN, 0}, pollfd{stop_.descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (lacksResources(errno) && !stop_.pauseFor(kAcceptRetryPause)) return;
            continue;
        }
        if (dropNew_.load()) {
            closeDescriptor(fd);
            streams_.reapFinished();
            continue;
        }
        serve(fd);
    }
}

void TcpEndpoint::serve(int fd) {
    // Each piece of a reply leaves in a segment of its own.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (settings_.sendBufferBytes > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &settings_.sendBufferBytes,
                     sizeof settings_.sendBufferBytes);
    }
    streams_.start(
        fd, StreamSettings{.kind = StreamKind::Socket, .pollingFamily = settings_.pollingFamily});
}

}  // namespace cynor::sim
