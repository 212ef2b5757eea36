// The floor: a minimal client that does on the wire exactly what the library does for one
// transaction, with raw sockets or raw pseudo-terminal reads and writes and nothing else. It
// sends the same frames, pauses where the protocol pauses (10 ms after the purge, 100 or 200 ms
// after the write, the gather delays, and the channel's own 10 ms pacing pauses around reads
// and writes) and reads the way the channel reads: a socket read takes what is there, a serial
// read completes once its bytes arrived or 50 ms after the last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cynor::bench::floor {

// ---- Frames -----------------------------------------------------------------------------------

// Request frames laid out as the library lays them out; the sequence byte (byte 1) and the CRC
// are filled in by stamp() before each send.
std::vector<std::uint8_t> nodeFrame(std::uint8_t type, std::uint8_t node, std::uint8_t command,
                                    std::span<const std::uint8_t> payload);
// GCU set (type 0x02, with command) and dump (type 0x14, without) frames take the long form from
// 256 bytes on; polling frames (type 0x10) are set frames without payload.
std::vector<std::uint8_t> gcuFrame(std::uint8_t type, std::uint16_t unit, bool withCommand,
                                   std::uint8_t command, std::span<const std::uint8_t> payload);

void stamp(std::vector<std::uint8_t>& frame, std::uint8_t sequence);

bool crcMatches(std::span<const std::uint8_t> reply);

// ---- Lines ------------------------------------------------------------------------------------

// A connected TCP socket to 127.0.0.1.
class TcpLine {
public:
    TcpLine() = default;
    explicit TcpLine(int fd) : fd_(fd) {}
    TcpLine(TcpLine&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpLine& operator=(TcpLine&& other) noexcept;
    ~TcpLine();

    // A non-blocking connect bounded by poll(), as the channel open makes it; a line that is not
    // valid() on failure.
    static TcpLine connect(std::uint16_t port, std::uint32_t timeoutMs = 5000);
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // Drops what already waits on the socket, without waiting for more, as a channel's purge
    // does on TCP.
    void purge();
    bool write(std::span<const std::uint8_t> bytes);
    bool read(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count);
    // The bare client's moves (bare_client.h): no pause anywhere.
    bool sendAll(std::span<const std::uint8_t> bytes);
    bool receiveSome(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count);

private:
    int fd_ = -1;
};

// The slave side of a pseudo-terminal, raw, non-blocking.
class PtyLine {
public:
    PtyLine() = default;
    PtyLine(PtyLine&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PtyLine& operator=(PtyLine&& other) noexcept;
    ~PtyLine();

    static PtyLine open(const std::string& path);
    bool valid() const { return fd_ >= 0; }

    void purge();
    bool write(std::span<const std::uint8_t> bytes);
    // At most 280 bytes per read, like a serial channel read.
    bool read(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count);
    // The bare client's moves (bare_client.h): no pause anywhere.
    bool sendAll(std::span<const std::uint8_t> bytes);
    bool receiveSome(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count);

private:
    int fd_ = -1;
};

// ---- Exchanges --------------------------------------------------------------------------------

enum class Completion {
    Crc,      // node transactions and GCU polling: read on while the CRC does not match
    EndByte,  // GCU set and dump: one follow-up read when the reply does not end in 0x03
};

// One kind of transaction as the wire sees it.
struct Exchange {
    std::vector<std::uint8_t> frame;
    std::uint32_t pauseAfterWriteMs = 100;
    Completion completion = Completion::Crc;
    std::size_t firstReadMax = 276;
    // Crc: the further reads' allowance; 0 means the capacity less what arrived.
    std::size_t furtherAllowance = 0;
    int maxFurtherReads = 5;
    std::uint32_t gatherDelayMs = 100;
    // EndByte: the follow-up read's maximum; 0 means the capacity less what arrived.
    std::size_t followUpMax = 0;
    // A status byte of 0 is accepted without the length and end byte checks (GCU polling).
    bool statusZeroSuffices = false;
    // The reply's family, for the bare client's judgement of a whole frame.
    bool gcuReply = false;
};

struct Outcome {
    bool ok = false;
    std::size_t received = 0;
};

// One transaction on the line; reply must hold firstReadMax + 1 bytes at least.
template <typename Line>
Outcome run(Line& line, Exchange& exchange, std::uint8_t sequence, std::span<std::uint8_t> reply,
            std::uint32_t timeoutMs);

// The protocol's pause, the same call the library's pause makes.
void pauseMs(std::uint32_t milliseconds);

}  // namespace cynor::bench::floor
