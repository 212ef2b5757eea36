/*
 * Opens channels through the DLL's exports and runs single transactions on them, cutting each
 * reply buffer down to the received length. A test opens a channel, passes its handle to
 * nodeWriteEcho or gcuSet, checks the result code and then takes the payload out with slice.
 * Failed transactions come back as a code and an empty vector.
 */
#include "support/exchanges.h"

#include <algorithm>

namespace cynor::wintest {

const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "Tcp" : "Com";
}

void PrintTo(Transport transport, std::ostream* out) { *out << transportName(transport); }

int openTcp(std::uint16_t port, int& handle) {
    auto open = CYNOR_FN(CYNOROpenChannel);
    return open == nullptr ? -1 : open(&handle, "127.0.0.1", port);
}

int openSimulator(Transport transport, Simulator simulator, int& handle) {
    const bool clean = simulator == Simulator::Clean;
    if (transport == Transport::Tcp) {
        const std::uint16_t port = clean ? simulatorPort() : faultSimulatorPort();
        // ADD_FAILURE records the failure without leaving the function, so the return of -1 has to
        // follow it.
        if (port == 0) {
            ADD_FAILURE() << (clean ? "CYNOR_SIM_PORT" : "CYNOR_SIM_FAULT_PORT") << " is not set";
            return -1;
        }
        return openTcp(port, handle);
    }
    const std::string port = clean ? simulatorComPort() : faultSimulatorComPort();
    if (port.empty()) {
        ADD_FAILURE() << (clean ? "CYNOR_SIM_COM" : "CYNOR_SIM_FAULT_COM") << " is not set";
        return -1;
    }
    auto open = CYNOR_FN(CYNOROpenChannel);
    return open == nullptr ? -1 : open(&handle, port.c_str(), kComBaudRate);
}

SimulatorChannel::~SimulatorChannel() {
    // handle_ is -1 until an open stores a handle, so a channel that was never opened is not
    // closed.
    if (handle_ > 0) {
        CYNOR_FN(CYNORCloseChannel)(handle_);
    }
}

int SimulatorChannel::open(Transport transport, Simulator simulator) {
    return openSimulator(transport, simulator, handle_);
}

std::vector<std::uint8_t> nodeWriteEcho(int handle, int node, int command,
                                        const std::vector<std::uint8_t>& payload, int& result) {
    auto write = CYNOR_FN(qelHWWriteCommand);
    std::vector<std::uint8_t> reply(300, 0xEE);
    // Goes in as the capacity and comes back as the reply's length; 276 of the 300 bytes leaves 24
    // spare.
    int length = 276;
    result = write(handle, node, command, payload.data(), static_cast<int>(payload.size()),
                   reply.data(), &length, kReplyTimeoutMs);
    if (result != CYNOR_OK || length < 0 || static_cast<std::size_t>(length) >= reply.size()) {
        return {};
    }
    reply.resize(static_cast<std::size_t>(length));
    return reply;
}

std::vector<std::uint8_t> gcuSet(int handle, int command, const std::vector<std::uint8_t>& payload,
                                 int& result) {
    auto set = CYNOR_FN(vqQEL412Set);
    std::vector<std::uint8_t> reply(4096, 0xEE);
    int length = 4000;
    int detail = -7;
    result = set(handle, command, payload.data(), static_cast<int>(payload.size()), reply.data(),
                 &length, &detail, kReplyTimeoutMs);
    // A length outside the buffer gives an empty vector even with CYNOR_OK, so resize only ever
    // shortens the reply.
    if (result != CYNOR_OK || length < 0 || static_cast<std::size_t>(length) >= reply.size()) {
        return {};
    }
    reply.resize(static_cast<std::size_t>(length));
    return reply;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& reply, std::size_t offset,
                                std::size_t count) {
    if (offset >= reply.size()) {
        return {};
    }
    // Clamped to the reply: 12 bytes with offset 11 and count 3 give end 12, so one byte comes
    // back.
    const std::size_t end = std::min(reply.size(), offset + count);
    return {reply.begin() + static_cast<std::ptrdiff_t>(offset),
            reply.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace cynor::wintest
