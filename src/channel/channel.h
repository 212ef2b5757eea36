// The channel subsystem as the transaction engines and the exports see it: open, close, and
// the byte-moving operations on an open channel.
#pragma once

#include <cstdint>
#include <span>

namespace cynor::channel {

// A channel handle as the host passes it; only its low 16 bits count.
using Handle = std::int32_t;

struct OpenRequest {
    const char* address = nullptr;  // "COMn" or a dotted IPv4 address, NUL-terminated
    int baudRateOrPort = 0;
    int mode = 1;  // 2 asks for the close probe (TCP)
    const char* localAddress = nullptr;
    int localPort = 0;               // above 128: bind first (TCP)
    std::uint32_t timeoutMs = 5000;  // TCP connect time-out
};

// Opens a channel; handle is written when the result is 0 or 1126.
int channelOpen(const OpenRequest& request, Handle& handle);

// Closes after a 100 ms pause: 0, 1002 or 1004.
int channelClose(Handle handle);

// Reads what arrives first, at most buffer.size() - 1 bytes (a serial read at most 280), and
// stores a NUL byte after the data where the read rules say so. count is meaningful on 0 only.
int channelRead(Handle handle, std::span<std::uint8_t> buffer, int& count, std::uint32_t timeoutMs);

// Writes every byte with a 3000 ms time-out; count is the number written.
int channelWrite(Handle handle, std::span<const std::uint8_t> bytes, int& count);

// Serial: discards pending input and output (0 or the OS error number). TCP: nothing, 0.
int channelPurge(Handle handle);

}  // namespace cynor::channel
