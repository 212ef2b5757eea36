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

TcpEndpoint::TcpEndpoint(ExchangeHandler& handler, StopSignal& stop,
                         const std::atomic<bool>& dropNew)
    : handler_(handler), stop_(stop), dropNew_(dropNew) {}

TcpEndpoint::~TcpEndpoint() {
    join();
    closeDescriptor(listener_);
}

std::uint16_t TcpEndpoint::start(const std::string& address, std::uint16_t port,
                                 Family pollingFamily) {
    pollingFamily_ = pollingFamily;
    listener_ = openListener(address, port);
    if (listener_ < 0) return 0;
    const std::uint16_t chosen = boundPort(listener_);
    if (chosen == 0) {
        closeDescriptor(listener_);
        return 0;
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
    return chosen;
}

void TcpEndpoint::join() {
    if (acceptor_.joinable()) acceptor_.join();
}

void TcpEndpoint::acceptLoop() {
    std::array<pollfd, 2> fds{pollfd{listener_, POLLIN, 0}, pollfd{stop_.descriptor(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (lacksResources(errno) && !stop_.pauseFor(kAcceptRetryPause)) break;
            continue;
        }
        joinFinished();
        if (dropNew_.load()) {
            closeDescriptor(fd);
            continue;
        }
        // Each piece of a reply leaves in a segment of its own.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& served = *connection;
        try {
            served.thread = std::thread([this, &served] { serve(served); });
        } catch (const std::system_error&) {
            // No thread could be had for it: the connection is refused by closing it.
            closeDescriptor(connection->fd);
            continue;
        }
        connections_.push_back(std::move(connection));
    }
    joinAll();
}

void TcpEndpoint::serve(Connection& connection) {
    serveStream(connection.fd, StreamSettings{StreamKind::Socket, pollingFamily_}, handler_, stop_);
    ::shutdown(connection.fd, SHUT_RDWR);
    closeDescriptor(connection.fd);
    connection.finished = true;
}

void TcpEndpoint::joinFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished.load()) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpEndpoint::joinAll() {
    for (auto& connection : connections_) {
        if (connection->thread.joinable()) connection->thread.join();
    }
    connections_.clear();
}

}  // namespace cynor::sim
