// The channel subsystem as the transaction engines and the exports see it: open, close, and
// the byte-moving operations on an open channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/arguments.h"
#include "common/bytes.h"
#include "platform/platform.h"

namespace cynor::channel {

// A channel handle as the host passes it; only its low 16 bits count.
using Handle = std::int32_t;

// Open modes: 2 adds the close probe to a TCP open.
inline constexpr int kPlainOpenMode = 1;
inline constexpr int kCloseProbeMode = 2;
// A local port of this or below binds nothing.
inline constexpr int kHighestUnboundLocalPort = 128;
inline constexpr int kNoLocalPort = 0;
inline constexpr std::uint32_t kDefaultConnectTimeoutMs = 5000;

// An address text holds at most this many characters before its NUL; a host's text is read no
// further than one character more.
inline constexpr std::size_t kLongestAddressText = 19;

struct OpenRequest {
    std::string_view address;  // "COMn" or a dotted IPv4 address
    int baudRateOrPort = 0;
    int mode = kPlainOpenMode;
    std::optional<std::string_view> localAddress;        // nothing when the host gave none
    int localPort = kNoLocalPort;                        // above 128: bind first (TCP)
    std::uint32_t timeoutMs = kDefaultConnectTimeoutMs;  // TCP connect time-out
};

// Whether an open with this local port binds its socket first.
inline bool bindsLocally(int localPort) { return localPort > kHighestUnboundLocalPort; }

// Opens a channel; handle is written only when the result is 0 or 1126 (open, but the registry
// mutex could not be released).
int channelOpen(const OpenRequest& request, IntOutput handle);

// A COM mapping's device path holds at most this many characters before its NUL.
inline constexpr std::size_t kLongestDevicePath = platform::kMaxDevicePath;

// Maps COM<comNumber> onto a device path (an empty path removes the mapping; Windows maps
// nothing): 0, or 1001 for a number outside 1-255 or a path longer than the platform allows.
int mapSerialPort(int comNumber, std::string_view devicePath);

// Closes after a 100 ms pause: 0, 1002 or 1004.
int channelClose(Handle handle);

// Every read waits at least this long: shorter time-outs are raised to it.
inline constexpr std::uint32_t kShortestReadTimeoutMs = 10;

// Reads what arrives first, at most buffer.size() - 1 bytes (a serial read at most 280), and
// stores a NUL byte after the data where the read rules say so. count is meaningful on 0 only.
int channelRead(Handle handle, std::span<std::uint8_t> buffer, int& count, std::uint32_t timeoutMs);

// Writes every byte with a 3000 ms time-out; count is the number written.
int channelWrite(Handle handle, std::span<const std::uint8_t> bytes, int& count);

// Serial: discards pending input and output (0 or the OS error number). TCP: discards the
// input already waiting, without waiting for more; 0.
int channelPurge(Handle handle);

// Whether a TCP read on the channel found the end of the stream since the channel's latest
// purge: the terminal closed the connection.
bool sawEndOfFile(Handle handle);
inline constexpr const char* kTerminalClosedText = "the terminal closed the connection";

// The raw reads' default maxima, taken when the host states none (0 or less).
inline constexpr int kRawReadDefaultMaximum = 65530;
inline constexpr int kQelReadDefaultMaximum = 276;

// A raw read for a host: at most buffer.size() - 1 bytes. The count goes back through count only
// on success; a read that moved no byte is 1003.
int readRaw(Handle handle, Bytes buffer, IntInOut count, std::uint32_t timeoutMs);

// A raw write for a host. The count goes back through written only on success; a write that
// moved no byte is 1003.
int writeRaw(Handle handle, ConstBytes bytes, IntOutput written);

}  // namespace cynor::channel
