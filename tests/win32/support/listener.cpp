/*
 * Creates loopback listeners on ports the system picks, so tests need no fixed port number. The
 * Listener constructor binds, listens and, for CloseAtOnce, starts a thread that accepts and
 * closes connections. The destructor stops that thread through stopping_ and the closed socket_,
 * which both threads share.
 */
#include "support/listener.h"

#include <ws2tcpip.h>

namespace cynor::wintest {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds a new socket to 127.0.0.1 on a free port; INVALID_SOCKET on failure.
SOCKET boundSocket(std::uint16_t& port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return s;
    }
    sockaddr_in address = loopback(0);
    int size = sizeof(address);
    // Binding to port 0 lets the system choose; getsockname then reads back the port it chose.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

}  // namespace

SocketLayer::SocketLayer() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
}

SocketLayer::~SocketLayer() { WSACleanup(); }

Listener::Listener(Behaviour behaviour) {
    socket_ = boundSocket(port_);
    if (socket_ == INVALID_SOCKET) {
        return;
    }
    const int backlog = behaviour == Behaviour::NeverAccept ? 0 : SOMAXCONN;
    if (listen(socket_, backlog) != 0) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        return;
    }
    if (behaviour == Behaviour::CloseAtOnce) {
        acceptor_ = std::thread([this] { closeEveryConnection(); });
    }
}

Listener::~Listener() {
    // Set before the socket closes, so the loop also ends if accept has just returned a
    // connection. The join comes last because destroying a joinable std::thread terminates the
    // program.
    stopping_ = true;
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);  // ends a blocked accept
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
}

void Listener::closeEveryConnection() {
    while (!stopping_) {
        SOCKET connection = accept(socket_, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            return;
        }
        closesocket(connection);
    }
}

// Has its own SocketLayer, so callers need none. The port is free again on return, and 0 means
// that binding failed.
std::uint16_t unusedPort() {
    SocketLayer layer;
    std::uint16_t port = 0;
    SOCKET s = boundSocket(port);
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    return port;
}

}  // namespace cynor::wintest
