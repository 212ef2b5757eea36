// Socket reads and writes. A read pauses like a serial read; a write sends in passes of up to
// 3000 ms each until every byte is out, and ends at once when the peer reset the connection.
// Every failure cancels what is still pending.
#include "channel/transfer.h"
#include "channel/transfer_steps.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

int failAfterCancel(platform::AsyncIo& io, int result) {
    platform::cancelIo(io);
    return result;
}

// One send pass: start, wait up to 3000 ms, fetch. A start that fails because the peer reset
// the connection ends the pass at once (resetError takes the error); any other start that
// fails outright is left to the wait, which then runs out.
int sendPass(platform::AsyncIo& io, platform::NativeHandle socket,
             std::span<const std::uint8_t> bytes, std::size_t& sent, int& resetError) {
    int error = 0;
    if (platform::startSocketSend(io, socket, bytes, error) == platform::IoStart::Failed &&
        platform::isConnectionReset(error)) {
        resetError = error;
        return CYNOR_E_IO_FAILED;
    }
    if (const int waited = awaitCompletion(io, kWriteTimeoutMs); waited != CYNOR_OK) {
        return waited;
    }
    if (!platform::fetchIoResult(io, sent) || sent > bytes.size()) {
        return CYNOR_E_IO_FAILED;
    }
    return CYNOR_OK;
}

}  // namespace

int socketRead(platform::NativeHandle socket, std::span<std::uint8_t> buffer, int& count,
               std::uint32_t timeoutMs, Pauses& pauses) {
    platform::AsyncIo io;
    if (!io.valid()) {
        return CYNOR_E_IO_FAILED;
    }
    std::uint32_t timeLeft = timeoutMs;
    const int started = startWithRetries(
        [&](int& error) { return platform::startSocketReceive(io, socket, buffer, error); },
        timeLeft, pauses);
    if (started != CYNOR_OK) {
        return failAfterCancel(io, started);
    }
    if (const int waited = awaitCompletion(io, timeLeft); waited != CYNOR_OK) {
        return waited;
    }
    pauses.pause(kFetchPauseMs);
    std::size_t received = 0;
    if (!platform::fetchIoResult(io, received)) {
        return failAfterCancel(io, CYNOR_E_IO_FAILED);
    }
    count = static_cast<int>(received);
    return CYNOR_OK;
}

int socketWrite(platform::NativeHandle socket, std::span<const std::uint8_t> bytes,
                int& resetError) {
    resetError = 0;
    platform::AsyncIo io;
    if (!io.valid()) {
        return CYNOR_E_IO_FAILED;
    }
    std::span<const std::uint8_t> remaining = bytes;
    do {
        std::size_t sent = 0;
        const int result = sendPass(io, socket, remaining, sent, resetError);
        if (result != CYNOR_OK) {
            return result;
        }
        // A pass that moves nothing would repeat for ever.
        if (sent == 0 && !remaining.empty()) {
            return CYNOR_E_IO_FAILED;
        }
        remaining = remaining.subspan(sent);
    } while (!remaining.empty());
    return CYNOR_OK;
}

}  // namespace cynor::channel
