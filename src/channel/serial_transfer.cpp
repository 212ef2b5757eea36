// Serial reads and writes. A start that fails is retried every 100 ms while more than 100 ms
// of the time-out remain; the pauses before the wait and before the fetch pace the port.
#include "channel/transfer.h"
#include "channel/transfer_steps.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

// Waits for the started operation and fetches how many bytes it moved.
int awaitTransfer(platform::AsyncIo& io, std::uint32_t timeLeft, std::size_t& moved,
                  Pauses& pauses) {
    if (const int waited = awaitCompletion(io, timeLeft); waited != CYNOR_OK) {
        return waited;
    }
    pauses.pause(kFetchPauseMs);
    if (!platform::fetchIoResult(io, moved)) {
        return CYNOR_E_IO_FAILED;
    }
    return moved == 0 ? CYNOR_E_NO_DATA : CYNOR_OK;
}

}  // namespace

int serialRead(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
               std::uint32_t timeoutMs, Pauses& pauses) {
    platform::AsyncIo io;
    if (!io.valid()) {
        return CYNOR_E_IO_FAILED;
    }
    std::uint32_t timeLeft = timeoutMs;
    const int started = startWithRetries(
        [&](int& error) { return platform::startSerialRead(io, port, buffer, error); }, timeLeft,
        pauses);
    if (started != CYNOR_OK) {
        return started;
    }
    std::size_t moved = 0;
    const int result = awaitTransfer(io, timeLeft, moved, pauses);
    if (result == CYNOR_OK) {
        count = static_cast<int>(moved);
    }
    return result;
}

int serialWrite(platform::NativeHandle port, std::span<const std::uint8_t> bytes, int& count,
                Pauses& pauses) {
    platform::AsyncIo io;
    if (!io.valid()) {
        return CYNOR_E_IO_FAILED;
    }
    // Only the start retries lower the time left, not the time spent waiting.
    std::uint32_t timeLeft = kWriteTimeoutMs;
    std::span<const std::uint8_t> remaining = bytes;
    std::size_t total = 0;
    for (;;) {
        const int started = startWithRetries(
            [&](int& error) { return platform::startSerialWrite(io, port, remaining, error); },
            timeLeft, pauses);
        if (started != CYNOR_OK) {
            return started;
        }
        std::size_t moved = 0;
        const int result = awaitTransfer(io, timeLeft, moved, pauses);
        if (result != CYNOR_OK) {
            return result;
        }
        if (moved > remaining.size()) {
            return CYNOR_E_IO_FAILED;
        }
        total += moved;
        remaining = remaining.subspan(moved);
        if (remaining.empty()) {
            count = static_cast<int>(total);
            return CYNOR_OK;
        }
    }
}

}  // namespace cynor::channel
