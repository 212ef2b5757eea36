// A simulated terminal at the far end of a real channel (loopback TCP or a pseudo-terminal
// mapped to COM9), plus builders for reply frames the tests hand to the simulator.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "simulator.h"

namespace engine_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using cynor::sim::Family;
using cynor::sim::Fault;
using cynor::sim::FaultMatch;
using namespace std::chrono_literals;

enum class Transport { Tcp, Pty };

inline const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "tcp" : "pty";
}

inline void PrintTo(Transport transport, std::ostream* out) { *out << transportName(transport); }

constexpr int kPtyComNumber = 9;
constexpr unsigned kTimeoutMs = 1000;

inline long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Appends the CRC (low byte first) and the end byte.
inline Bytes withTrailer(Bytes body, std::uint8_t endByte = 0x03) {
    const std::uint16_t crc = cynor::frame::computeFrameCrc(body);
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(endByte);
    return body;
}

// A short-form reply: header, status, length check, data count, data, CRC, end byte.
inline Bytes shortReply(std::uint8_t status, const Bytes& data, std::uint8_t endByte = 0x03) {
    const auto count = static_cast<std::uint8_t>(data.size() & 0xFF);
    Bytes body{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, status, static_cast<std::uint8_t>(~count),
               count};
    body.insert(body.end(), data.begin(), data.end());
    return withTrailer(body, endByte);
}

// A reply of exactly size bytes (at least 3) whose CRC matches and that ends in the end byte.
inline Bytes replyOfSize(std::size_t size, std::uint8_t status = 0) {
    Bytes body(size - 3, 0x5A);
    body[0] = 0x19;
    if (body.size() > 7) {
        body[7] = status;
    }
    return withTrailer(body);
}

// A request frame as the library must build it: byte 1 set to sequence and the CRC redone,
// so golden frames written for sequence 0 compare against any sequence number.
inline Bytes withSequence(Bytes frame, std::uint8_t sequence) {
    frame[1] = sequence;
    frame.resize(frame.size() - 3);
    return withTrailer(frame);
}

inline Bytes counting(std::size_t n, std::uint8_t first = 0x30) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

// Faults by what they spoil.
inline Fault statusFault(std::uint8_t status) {
    Fault fault;
    fault.status = status;
    return fault;
}
inline Fault rawFault(Bytes reply) {
    Fault fault;
    fault.rawReply = std::move(reply);
    return fault;
}
inline Fault piecesFault(int pieces, std::chrono::milliseconds delay, Fault fault = {}) {
    fault.pieces = pieces;
    fault.pieceDelay = delay;
    return fault;
}
inline Fault wrongCrcFault() {
    Fault fault;
    fault.wrongCrc = true;
    return fault;
}
inline Fault dropEndFault() {
    Fault fault;
    fault.dropEndByte = true;
    return fault;
}
inline Fault truncateFault(std::size_t size) {
    Fault fault;
    fault.truncateTo = size;
    return fault;
}
inline Fault silentFault() {
    Fault fault;
    fault.silent = true;
    return fault;
}

// One simulator with one open channel to it.
class Terminal {
public:
    explicit Terminal(Transport transport, Family pollingFamily = Family::Node) {
        if (transport == Transport::Tcp) {
            const std::uint16_t port = sim_.listenTcp("127.0.0.1", 0, pollingFamily);
            if (port == 0) {
                ADD_FAILURE() << "simulator did not listen";
                return;
            }
            opened_ = CYNOROpenChannel(&handle_, "127.0.0.1", port);
        } else {
            const std::string path = sim_.openPty(pollingFamily);
            if (path.empty() || CYNORMapSerialPort(kPtyComNumber, path.c_str()) != 0) {
                ADD_FAILURE() << "no pseudo-terminal";
                return;
            }
            opened_ = CYNOROpenChannel(&handle_, "COM9", 115200);
        }
        EXPECT_EQ(opened_, 0) << "open over " << transportName(transport);
    }
    ~Terminal() {
        if (opened_ == 0) {
            CYNORCloseChannel(handle_);
        }
        sim_.stop();
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int handle() const { return handle_; }
    bool ready() const { return opened_ == 0; }
    cynor::sim::Simulator& sim() { return sim_; }

    // Spoils the replies to one command of one family until replaced.
    void fault(Family family, std::uint8_t command, const Fault& fault) {
        sim_.clearFaults();
        FaultMatch match;
        match.family = family;
        match.command = command;
        sim_.addFault(match, fault);
    }

    std::vector<Bytes> frames() const { return sim_.receivedFrames(); }
    Bytes lastFrame() const {
        const auto all = frames();
        return all.empty() ? Bytes{} : all.back();
    }

private:
    cynor::sim::Simulator sim_;
    int handle_ = -1;
    int opened_ = -1;
};

// A buffer with a marked tail, to prove that nothing was written past a stated size.
class GuardedBuffer {
public:
    static constexpr std::uint8_t kMark = 0xA7;
    static constexpr std::size_t kTail = 64;

    explicit GuardedBuffer(std::size_t size) : bytes_(size + kTail, kMark), size_(size) {}

    unsigned char* data() { return bytes_.data(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    Bytes first(std::size_t n) const {
        return Bytes(bytes_.begin(), bytes_.begin() + static_cast<long>(n));
    }
    // True when no byte from offset on (within the guarded tail) was changed.
    bool untouchedFrom(std::size_t offset) const {
        for (std::size_t i = offset; i < bytes_.size(); ++i) {
            if (bytes_[i] != kMark) {
                return false;
            }
        }
        return true;
    }
    std::size_t size() const { return size_; }

private:
    Bytes bytes_;
    std::size_t size_;
};

}  // namespace engine_test
