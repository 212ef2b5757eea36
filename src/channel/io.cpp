// The byte-moving operations on an open channel, as the transaction engines use them, and the
// raw reads and writes of hosts that speak to terminals themselves.
#include <algorithm>

#include "channel/read_source.h"
#include "channel/registry.h"
#include "channel/trace.h"
#include "channel/transfer.h"
#include "common/last_error.h"
#include "cynor.h"
#include "platform/system_cause.h"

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
int readSerialChannel(ReadSource& source, platform::NativeHandle port,
                      std::span<std::uint8_t> buffer, int& count, std::uint32_t timeoutMs) {
    const std::span<std::uint8_t> wanted =
        buffer.first(std::min(buffer.size() - 1, kLongestSerialRead));
    int result = source.serialRead(port, wanted, count, timeoutMs);
    if (result == CYNOR_OK) {
        placeNul(buffer, count);
        return CYNOR_OK;
    }
    for (int retry = 0; retry < kZeroByteRetries && result == CYNOR_E_NO_DATA; ++retry) {
        source.pauses().pause(kZeroByteRetryPauseMs);
        result = source.serialRead(port, wanted, count, timeoutMs);
    }
    return result;
}

int readTcpChannel(ReadSource& source, const ChannelRef& channel, std::span<std::uint8_t> buffer,
                   int& count, std::uint32_t timeoutMs) {
    const int result =
        source.socketRead(channel.port, buffer.first(buffer.size() - 1), count, timeoutMs);
    if (result == CYNOR_OK) {
        placeNul(buffer, count);
        if (count == 0) {
            channel.marks->sawEndOfFile.store(true, std::memory_order_relaxed);
        }
    }
    return result;
}

// The platform's own transfers, asleep in their pauses.
class PlatformReads final : public ReadSource {
public:
    int serialRead(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
                   std::uint32_t timeoutMs) override {
        return channel::serialRead(port, buffer, count, timeoutMs, sleepingPauses());
    }
    int socketRead(platform::NativeHandle socket, std::span<std::uint8_t> buffer, int& count,
                   std::uint32_t timeoutMs) override {
        return channel::socketRead(socket, buffer, count, timeoutMs, sleepingPauses());
    }
    Pauses& pauses() override { return sleepingPauses(); }
};

class SleepingPauses final : public Pauses {
public:
    void pause(std::uint32_t milliseconds) override { platform::sleepMs(milliseconds); }
};

// Names why a read or a write failed, for the thread's last-error text.
void noteTransferFailure(int result, const char* what, std::uint32_t timeoutMs) {
    switch (result) {
        case CYNOR_E_TIMEOUT:
            noteCause(result, "the %s did not complete within %u ms", what,
                      static_cast<unsigned>(timeoutMs));
            break;
        case CYNOR_E_WAIT_FAILED:
            noteCause(result, "the wait for the %s failed", what);
            break;
        case CYNOR_E_NO_DATA:
            noteCause(result, "the serial %s moved no byte", what);
            break;
        case CYNOR_E_IO_FAILED:
            noteCause(result, "the %s could not be started or completed", what);
            break;
        default:
            break;
    }
}

}  // namespace

Pauses& sleepingPauses() {
    static SleepingPauses pauses;
    return pauses;
}

int channelReadFrom(Handle handle, std::span<std::uint8_t> buffer, int& count,
                    std::uint32_t timeoutMs, ReadSource& source) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return noteNoChannel(handle);
    }
    // Room for at least one byte and the NUL after it.
    if (buffer.size() < 2) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "a read needs room for one byte and a NUL");
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const std::uint32_t timeout = std::max(timeoutMs, kShortestReadTimeoutMs);
    const int result = channel->kind == ChannelKind::Serial
                           ? readSerialChannel(source, channel->port, buffer, count, timeout)
                           : readTcpChannel(source, *channel, buffer, count, timeout);
    if (result != CYNOR_OK) {
        noteTransferFailure(result, "read", timeout);
        return result;
    }
    traceBytes(handle, TraceDirection::Read,
               buffer.first(std::min(static_cast<std::size_t>(std::max(count, 0)), buffer.size())));
    return CYNOR_OK;
}

int channelRead(Handle handle, std::span<std::uint8_t> buffer, int& count,
                std::uint32_t timeoutMs) {
    PlatformReads platformReads;
    return channelReadFrom(handle, buffer, count, timeoutMs, platformReads);
}

int channelWriteWith(Handle handle, std::span<const std::uint8_t> bytes, int& count,
                     Pauses& pauses) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return noteNoChannel(handle);
    }
    traceBytes(handle, TraceDirection::Written, bytes);
    int result = CYNOR_OK;
    int resetError = 0;
    if (channel->kind == ChannelKind::Serial) {
        result = serialWrite(channel->port, bytes, count, pauses);
    } else {
        // A TCP write reports the whole length as its count whatever the outcome.
        result = socketWrite(channel->port, bytes, resetError);
        count = static_cast<int>(bytes.size());
    }
    if (resetError != 0) {
        platform::noteSystemCause(result, resetError,
                                  "the write failed: the terminal reset the connection");
    } else {
        noteTransferFailure(result, "write", kWriteTimeoutMs);
    }
    return result;
}

int channelWrite(Handle handle, std::span<const std::uint8_t> bytes, int& count) {
    return channelWriteWith(handle, bytes, count, sleepingPauses());
}

int channelPurge(Handle handle) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return noteNoChannel(handle);
    }
    channel->marks->sawEndOfFile.store(false, std::memory_order_relaxed);
    // A socket has no purge of its own: what already waits on it is read and dropped, so that a
    // stray or late reply does not pass for the next one. Bytes still on their way stay.
    if (channel->kind != ChannelKind::Serial) {
        platform::drainSocket(channel->port);
        return CYNOR_OK;
    }
    const int error = platform::purgeSerial(channel->port);
    if (error != 0) {
        platform::noteSystemCause(
            error, error, "purging the serial port failed (operating-system error %d)", error);
    }
    return error;
}

int readRaw(Handle handle, Bytes buffer, IntInOut count, std::uint32_t timeoutMs) {
    int received = 0;
    const int result = channelRead(handle, buffer, received, timeoutMs);
    if (result != CYNOR_OK) {
        return result;
    }
    count.set(received);
    if (received == 0) {
        // Only a TCP read completes without a byte: at the end of the stream.
        noteCause(CYNOR_E_SHORT_REPLY, "%s", kTerminalClosedText);
        return CYNOR_E_SHORT_REPLY;
    }
    return CYNOR_OK;
}

bool sawEndOfFile(Handle handle) {
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    return channel && channel->marks->sawEndOfFile.load(std::memory_order_relaxed);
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
