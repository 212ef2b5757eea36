// A simulated node-addressed terminal on loopback TCP (or a pseudo-terminal mapped as a serial
// port) with a channel open to it, and helpers to look at the requests it received and to
// script exact replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "simulator.h"

namespace cynor::nodetest {

using Bytes = std::vector<std::uint8_t>;
using sim::Family;
using sim::Fault;
using sim::Request;

inline constexpr unsigned kTimeoutMs = 1000;
inline constexpr std::uint8_t kNode = 1;

inline Bytes bytesOf(const void* data, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return Bytes(begin, begin + size);
}

// A node-addressed reply frame with a free length byte (byte 9), whatever data follow it.
inline Bytes replyFrame(std::uint8_t status, std::uint8_t lengthByte, const Bytes& data) {
    Bytes frame{0x19,
                0x00,
                kNode,
                0x00,
                0x00,
                0x00,
                sim::kNodeWrite,
                status,
                static_cast<std::uint8_t>(~lengthByte),
                lengthByte};
    frame.reserve(frame.size() + data.size() + 3);
    for (const std::uint8_t byte : data) frame.push_back(byte);
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
    return frame;
}

// A reply frame whose length byte is the data area's size.
inline Bytes replyFrame(std::uint8_t status, const Bytes& data) {
    return replyFrame(status, static_cast<std::uint8_t>(data.size() & 0xFF), data);
}

// The transaction-log entry of one transaction: flag byte, timestamp, card bytes.
inline Bytes logEntry(std::uint8_t flag, std::uint32_t timestamp, const Bytes& card) {
    Bytes entry{flag};
    for (int shift = 0; shift < 32; shift += 8) {
        entry.push_back(static_cast<std::uint8_t>((timestamp >> shift) & 0xFF));
    }
    entry.insert(entry.end(), card.begin(), card.end());
    return entry;
}

// The packed timestamp of 15 March 2024, 13:45:09 (bytes 49 DB DE 60).
inline constexpr std::uint32_t kMarch15 = 0x60DEDB49;

class NodeSession {
protected:
    void openTcp() {
        const std::uint16_t port = sim_.listenTcp("127.0.0.1", 0, Family::Node);
        ASSERT_NE(port, 0);
        ASSERT_EQ(qelOpenChannel(&handle_, "127.0.0.1", port), CYNOR_OK);
    }
    void openPty(int comNumber) {
        const std::string path = sim_.openPty(Family::Node);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(CYNORMapSerialPort(comNumber, path.c_str()), CYNOR_OK);
        ASSERT_EQ(qelOpenChannel(&handle_, ("COM" + std::to_string(comNumber)).c_str(), 115200),
                  CYNOR_OK);
    }
    void close() {
        if (handle_ != 0) qelCloseChannel(handle_);
        handle_ = 0;
    }

    sim::NodeTerminal& terminal() { return sim_.node(kNode); }

    std::vector<Request> requests() const { return sim_.receivedRequests(); }

    // The only request received; fails the test when there is not exactly one.
    Request onlyRequest() const {
        const auto all = requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Request{} : all.front();
    }

    // The next reply to command (in frames of this type, or any) is exactly these bytes.
    void scriptReply(std::uint8_t command, const Bytes& reply,
                     std::optional<std::uint8_t> frameType = std::nullopt) {
        Fault fault;
        fault.rawReply = reply;
        fault.times = 1;
        sim_.addFault({Family::Node, command, frameType}, fault);
    }

    // The next reply to command (in frames of this type, or any) carries this status.
    void failNext(std::uint8_t command, std::uint8_t status,
                  std::optional<std::uint8_t> frameType = std::nullopt) {
        Fault fault;
        fault.status = status;
        fault.times = 1;
        sim_.addFault({Family::Node, command, frameType}, fault);
    }

    sim::Simulator sim_;
    int handle_ = 0;
};

// The exports against the simulator over loopback TCP.
class NodeExports : public testing::Test, public NodeSession {
protected:
    void SetUp() override { openTcp(); }
    void TearDown() override { close(); }
};

}  // namespace cynor::nodetest
