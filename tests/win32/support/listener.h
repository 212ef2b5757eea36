// Listening sockets on 127.0.0.1 that play a terminal's side of a connection set-up: a full
// accept queue (connections stay pending), or a terminal that closes every new connection.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace cynor::wintest {

// Starts and stops Windows Sockets for the test program's own sockets.
class SocketLayer {
public:
    SocketLayer();
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;
};

class Listener {
public:
    enum class Behaviour {
        NeverAccept,  // backlog 0: once the queue holds one connection, connects stay pending
        CloseAtOnce,  // accepts every connection and closes it at once
    };

    explicit Listener(Behaviour behaviour);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return socket_ != INVALID_SOCKET; }
    std::uint16_t port() const { return port_; }

private:
    void closeEveryConnection();

    SocketLayer layer_;
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

// A port on 127.0.0.1 with nothing listening on it (a connect there is refused).
std::uint16_t unusedPort();

}  // namespace cynor::wintest
