// A GCU-addressed terminal simulator on loopback TCP with a channel open to it, and helpers
// to look at the requests it received and to script exact replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "simulator.h"

namespace cynor::gcutest {

using Bytes = std::vector<std::uint8_t>;
using sim::Family;
using sim::Fault;
using sim::Request;

inline constexpr unsigned kTimeoutMs = 1000;
inline constexpr std::uint16_t kUnit = 1;  // the library's unit address at load

// 0, 1, 2, ... (mod 256) plus a start value, so that misplaced bytes show.
inline Bytes counting(std::size_t n, std::uint8_t start = 0) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// A short-form reply frame with a free count byte (byte 9), whatever data follow it.
inline Bytes shortReply(std::uint8_t status, std::uint8_t countByte, const Bytes& data) {
    Bytes frame{0x19,         0x00,   kUnit,
                0x00,         0x00,   0x00,
                sim::kGcuSet, status, static_cast<std::uint8_t>(~countByte),
                countByte};
    frame.insert(frame.end(), data.begin(), data.end());
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
    return frame;
}

class GcuExports : public testing::Test {
protected:
    void SetUp() override {
        const std::uint16_t port = sim_.listenTcp("127.0.0.1", 0, Family::Gcu);
        ASSERT_NE(port, 0);
        ASSERT_EQ(vqOpenChannel(&handle_, "127.0.0.1", port), CYNOR_OK);
    }
    void TearDown() override {
        if (handle_ != 0) vqCloseChannel(handle_);
    }

    sim::GcuTerminal& terminal() { return sim_.gcu(kUnit); }

    std::vector<Request> requests() const { return sim_.receivedRequests(); }

    // The only request received; fails the test when there is not exactly one.
    Request onlyRequest() const {
        const auto all = requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Request{} : all.front();
    }

    // The next reply to command is exactly these bytes.
    void scriptReply(std::uint8_t command, const Bytes& reply) {
        Fault fault;
        fault.rawReply = reply;
        fault.times = 1;
        sim_.addFault({Family::Gcu, command, sim::kGcuSet}, fault);
    }

    // The next reply to command carries status 1 with this detail.
    void failNext(std::uint8_t command, std::uint16_t detail) {
        Fault fault;
        fault.status = 1;
        fault.errorDetail = detail;
        fault.times = 1;
        sim_.addFault({Family::Gcu, command, sim::kGcuSet}, fault);
    }

    sim::Simulator sim_;
    int handle_ = 0;
};

}  // namespace cynor::gcutest
