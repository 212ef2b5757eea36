// Helpers for the simulator's own tests: hand-assembled request frames, and raw clients for
// its TCP and pseudo-terminal endpoints.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/crc.h"
#include "frames.h"

namespace cynor::simtest {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline void appendCrcAndEnd(Bytes& frame) {
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
}

// 19, seq, node, 00 00 00, type, ~len, len = n + 1 (low 8 bits), command, payload, CRC, 03.
inline Bytes nodeFrame(std::uint8_t sequence, std::uint8_t node, std::uint8_t type,
                       std::uint8_t command, const Bytes& payload = {}) {
    const auto length = static_cast<std::uint8_t>((payload.size() + 1) & 0xFF);
    Bytes frame{0x19,   sequence, node, 0, 0, 0, type, static_cast<std::uint8_t>(~length),
                length, command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    appendCrcAndEnd(frame);
    return frame;
}

// A set or polling frame (with command) or a dump frame (without), in the short form when
// shortForm holds, in the long form otherwise.
inline Bytes gcuFrame(std::uint8_t sequence, std::uint16_t id, std::uint8_t type,
                      std::uint8_t command, const Bytes& payload, bool shortForm) {
    const bool hasCommand = type != sim::kGcuDump;
    const std::size_t length = payload.size() + (hasCommand ? 1 : 0);
    Bytes frame{
        0x19, sequence, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), 0,
        0,    type};
    if (shortForm) {
        frame.push_back(static_cast<std::uint8_t>(~length));
        frame.push_back(static_cast<std::uint8_t>(length));
    } else {
        const auto low = static_cast<std::uint8_t>(length & 0xFF);
        const auto high = static_cast<std::uint8_t>(length >> 8);
        frame.insert(frame.end(), {static_cast<std::uint8_t>(~(low ^ high)), 0, low, high});
    }
    if (hasCommand) frame.push_back(command);
    frame.insert(frame.end(), payload.begin(), payload.end());
    appendCrcAndEnd(frame);
    return frame;
}

// A whole reply frame that echoes the request's sequence, address and frame type.
inline bool answersRequest(const Bytes& reply, const Bytes& request) {
    return reply.size() >= 13 && reply.back() == 0x03 && frame::frameCrcMatches(reply) &&
           reply[0] == 0x19 && reply[1] == request[1] && reply[2] == request[2] &&
           reply[3] == request[3] && reply[6] == request[6];
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One raw byte stream: a loopback TCP connection or an opened pseudo-terminal slave.
class RawStream {
public:
    static RawStream connectTcp(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            ::close(fd);
            fd = -1;
        }
        return RawStream(fd);
    }

    static RawStream openPty(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return RawStream(fd);
    }

    explicit RawStream(int fd) : fd_(fd) {}
    RawStream(RawStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    RawStream(const RawStream&) = delete;
    ~RawStream() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One read: the bytes that arrive within the wait (empty on time-out); eof is set when the
    // peer closed the stream.
    Bytes readOnce(milliseconds wait, bool* eof = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (eof) *eof = false;
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
        Bytes buffer(65600);
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) {
            if (eof) *eof = true;
            return {};
        }
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    // Reads until the bytes form a whole reply frame (CRC and end byte in place) or nothing
    // more comes for the wait.
    Bytes readReply(milliseconds wait = milliseconds{2000}) {
        Bytes all;
        while (!(all.size() >= 13 && all.back() == 0x03 && frame::frameCrcMatches(all))) {
            const Bytes piece = readOnce(wait);
            if (piece.empty()) break;
            all.insert(all.end(), piece.begin(), piece.end());
        }
        return all;
    }

    // Reads until count bytes arrived or nothing more came for the wait.
    Bytes readAtLeast(std::size_t count, milliseconds wait = milliseconds{2000}) {
        Bytes all;
        while (all.size() < count) {
            const Bytes piece = readOnce(wait);
            if (piece.empty()) break;
            all.insert(all.end(), piece.begin(), piece.end());
        }
        return all;
    }

private:
    int fd_;
};

}  // namespace cynor::simtest
