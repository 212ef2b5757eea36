// The byte-moving operations on an open channel, as the transaction engines use them, and the
// raw reads and writes of hosts that speak to terminals themselves.
#include <algorithm>

#include "channel/registry.h"
#include "channel/transfer.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

// A serial read asks for at most this many bytes; longer replies take several reads.
constexpr std::size_t kLongestSerialRead = 280;
constexpr int kZeroByteRetries = 3;
constexpr std::uint32_t kZeroByteRetryPauseMs = 100;

void placeNul(std::span<std::uint8_t> buffer, int count) {
    buffer[static_cast<std::size_t>(count)] = 0;
}

// A read that brings no byte is tried three more times. A read that succeeds only on a retry
// leaves no NUL after its data.
int readSerialChannel(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
                      std::uint32_t timeoutMs) {
    const std::span<std::uint8_t> wanted =
        buffer.first(std::min(buffer.size() - 1, kLongestSerialRead));
    int result = serialRead(port, wanted, count, timeoutMs);
    if (result == CYNOR_OK) {
        placeNul(buffer, count);
        return CYNOR_OK;
    }
    for (int retry = 0; retry < kZeroByteRetries && result == CYNOR_E_NO_DATA; ++retry) {
        platform::sleepMs(kZeroByteRetryPauseMs);
        result = serialRead(port, wanted, count, timeoutMs);
    }
    return result;
}

int readTcpChannel(platform::NativeHandle socket, std::span<std::uint8_t> buffer, int& count,
                   std::uint32_t timeoutMs) {
    const int result = socketRead(socket, buffer.first(buffer.size() - 1), count, timeoutMs);
    if (result == CYNOR_OK) {
        placeNul(buffer, count);
    }
    return result;
}

}  // namespace

int channelRead(Handle handle, std::span<std::uint8_t> buffer, int& count,
                std::uint32_t timeoutMs) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return CYNOR_E_BAD_HANDLE;
    }
    // Room for at least one byte and the NUL after it.
    if (buffer.size() < 2) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const std::uint32_t timeout = std::max(timeoutMs, kShortestReadTimeoutMs);
    return channel->kind == ChannelKind::Serial
               ? readSerialChannel(channel->port, buffer, count, timeout)
               : readTcpChannel(channel->port, buffer, count, timeout);
}

int channelWrite(Handle handle, std::span<const std::uint8_t> bytes, int& count) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return CYNOR_E_BAD_HANDLE;
    }
    if (channel->kind == ChannelKind::Serial) {
        return serialWrite(channel->port, bytes, count);
    }
    // A TCP write reports the whole length as its count whatever the outcome.
    const int result = socketWrite(channel->port, bytes);
    count = static_cast<int>(bytes.size());
    return result;
}

int channelPurge(Handle handle) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return CYNOR_E_BAD_HANDLE;
    }
    // Bytes waiting on a socket stay there.
    return channel->kind == ChannelKind::Serial ? platform::purgeSerial(channel->port) : CYNOR_OK;
}

int readRaw(Handle handle, Bytes buffer, IntInOut count, std::uint32_t timeoutMs) {
    int received = 0;
    const int result = channelRead(handle, buffer, received, timeoutMs);
    if (result != CYNOR_OK) {
        return result;
    }
    count.set(received);
    return received == 0 ? CYNOR_E_SHORT_REPLY : CYNOR_OK;
}

int writeRaw(Handle handle, ConstBytes bytes, IntOutput written) {
    int sent = 0;
    const int result = channelWrite(handle, bytes, sent);
    if (result != CYNOR_OK) {
        return result;
    }
    written.set(sent);
    return sent == 0 ? CYNOR_E_SHORT_REPLY : CYNOR_OK;
}

}  // namespace cynor::channel
