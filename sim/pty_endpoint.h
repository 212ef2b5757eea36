// A pseudo-terminal served as a terminal's serial line. The slave side is set raw before
// anyone opens it and stays open here, so the line never hangs up while hosts open and close
// it.
#pragma once

#include <string>
#include <thread>

#include "stream_session.h"

namespace cynor::sim {

class PtyEndpoint {
public:
    PtyEndpoint(ExchangeHandler& handler, StopSignal& stop);
    ~PtyEndpoint();  // joins; call after stop
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // Opens the pseudo-terminal and starts serving it; returns the slave path, empty on
    // failure.
    std::string start(Family pollingFamily);
    void join();

private:
    ExchangeHandler& handler_;
    StopSignal& stop_;
    int master_ = -1;
    int slave_ = -1;
    std::thread server_;
};

}  // namespace cynor::sim
