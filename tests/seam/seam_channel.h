// A channel opened through the exports to a peer of the in-memory platform, and a terminal that
// answers every request frame on it: the ground of the seam tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "cynor.h"
#include "platform/memory/control.h"
#include "support/bytes.h"
#include "support/frame_bytes.h"

namespace cynor::seamtest {

namespace memory = platform::memory;
using test::Bytes;

enum class Transport { Tcp, Serial };

inline constexpr Transport kTransports[] = {Transport::Tcp, Transport::Serial};
inline constexpr const char* kAddress = "127.0.0.1";
inline constexpr std::uint16_t kPort = 4001;
inline constexpr int kComNumber = 5;
inline constexpr unsigned kTimeoutMs = 1000;

inline std::string transportName(const testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::Tcp ? "tcp" : "serial";
}

inline memory::Peer peerOf(Transport transport) {
    return transport == Transport::Tcp ? memory::tcpPeer(kAddress, kPort)
                                       : memory::serialPeer(kComNumber);
}

// Opens a channel to the transport's peer with CYNOROpenChannel: the result, and the handle
// through handle.
inline int openTo(Transport transport, int& handle) {
    peerOf(transport);
    return transport == Transport::Tcp
               ? CYNOROpenChannel(&handle, kAddress, kPort)
               : CYNOROpenChannel(&handle, ("COM" + std::to_string(kComNumber)).c_str(), 9600);
}

// A reply to a request frame that carries status 0 and the command byte as its data (node
// frames) or nothing (GCU frames): sequence, address and frame type echoed.
inline Bytes echoReply(std::span<const std::uint8_t> request) {
    if (request.size() < 13) {
        return {};
    }
    Bytes reply(request.begin(), request.begin() + 7);
    reply.push_back(0x00);
    reply.push_back(0x01);
    reply.push_back(request.size() > 9 ? request[9] : 0);
    test::appendTrailer(reply);
    return reply;
}

// Every test starts from a fresh memory platform: no peer, no script, the clock at 0.
class SeamTest : public testing::Test {
protected:
    void SetUp() override { memory::reset(); }
    void TearDown() override {
        for (const int handle : opened_) {
            CYNORCloseChannel(handle);
        }
        memory::reset();
    }
    // Opens a channel whose peer echoes every request; fails the test when it cannot.
    int openEchoing(Transport transport) {
        memory::Peer peer = peerOf(transport);
        peer.respond([](memory::Peer& p, std::span<const std::uint8_t> written) {
            p.send(echoReply(written), 20);
        });
        int handle = 0;
        EXPECT_EQ(openTo(transport, handle), CYNOR_OK);
        opened_.push_back(handle);
        return handle;
    }
    void forget(int handle) { std::erase(opened_, handle); }

    std::vector<int> opened_;
};

class SeamOverTransport : public SeamTest, public testing::WithParamInterface<Transport> {};

}  // namespace cynor::seamtest
