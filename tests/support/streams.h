// The tests' own ends of byte streams: a descriptor closed when it goes out of scope, writes
// that send everything, and reads that wait in poll().
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace cynor::test {

inline constexpr std::chrono::milliseconds kStreamWait{2000};

// True when fd becomes readable (or hangs up) within timeoutMs.
bool readableWithin(int fd, int timeoutMs);

// 127.0.0.1:port.
sockaddr_in loopbackAddress(std::uint16_t port);

// One raw byte stream: a loopback TCP connection, a pseudo-terminal side, or any descriptor.
class Stream {
public:
    Stream() = default;
    explicit Stream(int fd) : fd_(fd) {}
    ~Stream() { reset(); }
    Stream(Stream&& other) noexcept : fd_(other.release()) {}
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A connection to 127.0.0.1:port; invalid when it is refused.
    static Stream connectTcp(std::uint16_t port);
    // A pseudo-terminal's terminal side opened by its path.
    static Stream openTerminal(const std::string& path);

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

    bool write(const Bytes& bytes);
    // One read: the bytes that arrive within the wait (empty on time-out); eof is set when the
    // peer closed the stream.
    Bytes readOnce(std::chrono::milliseconds wait, bool* eof = nullptr);
    // Reads until count bytes arrived or nothing more came for the wait; keeps every byte of
    // the last read, so that bytes beyond count show.
    Bytes readAtLeast(std::size_t count, std::chrono::milliseconds wait = kStreamWait);
    // Reads until the bytes form a whole reply frame (CRC and end byte in place) or nothing
    // more comes for the wait.
    Bytes readReply(std::chrono::milliseconds wait = kStreamWait);

private:
    int fd_ = -1;
};

}  // namespace cynor::test
