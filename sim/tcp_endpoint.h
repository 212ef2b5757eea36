// A TCP listener whose accepted connections its server's stream set serves.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "stop_signal.h"
#include "stream_set.h"

namespace cynor::sim {

struct TcpSettings {
    Family pollingFamily = Family::Node;
    // The send buffer of each connection (SO_SNDBUF); 0 keeps the kernel's.
    int sendBufferBytes = 0;
};

class TcpEndpoint {
public:
    TcpEndpoint(StreamSet& streams, StopSignal& stop, const std::atomic<bool>& dropNew);
    ~TcpEndpoint();  // joins the accepting thread; call after the stop signal
    TcpEndpoint(const TcpEndpoint&) = delete;
    TcpEndpoint& operator=(const TcpEndpoint&) = delete;

    // Binds to the IPv4 address and port (0 picks a free one), listens and starts accepting.
    // Returns the port, or 0 on failure.
    std::uint16_t start(const std::string& address, std::uint16_t port,
                        const TcpSettings& settings);

private:
    void acceptLoop();
    void serve(int fd);

    StreamSet& streams_;
    StopSignal& stop_;
    const std::atomic<bool>& dropNew_;
    TcpSettings settings_;
    int listener_ = -1;
    std::thread acceptor_;
};

}  // namespace cynor::sim
