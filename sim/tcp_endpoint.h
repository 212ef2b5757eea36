// A TCP listener that serves every accepted connection on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "stream_session.h"

namespace cynor::sim {

class TcpEndpoint {
public:
    TcpEndpoint(ExchangeHandler& handler, StopSignal& stop, const std::atomic<bool>& dropNew);
    ~TcpEndpoint();  // waits for stop to be signalled elsewhere; joins every thread
    TcpEndpoint(const TcpEndpoint&) = delete;
    TcpEndpoint& operator=(const TcpEndpoint&) = delete;

    // Binds to the IPv4 address and port (0 picks a free one), listens and starts accepting.
    // Returns the port, or 0 on failure.
    std::uint16_t start(const std::string& address, std::uint16_t port, Family pollingFamily);
    // Joins the accepting thread, which joins every connection; call after stop.
    void join();

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void acceptLoop();
    void serve(Connection& connection);
    void joinFinished();
    void joinAll();

    ExchangeHandler& handler_;
    StopSignal& stop_;
    const std::atomic<bool>& dropNew_;
    Family pollingFamily_ = Family::Node;
    int listener_ = -1;
    std::thread acceptor_;
    std::list<std::unique_ptr<Connection>> connections_;  // touched by the accepting thread only
};

}  // namespace cynor::sim
