// The steps that serial and socket transfers share: starting an operation with its retries,
// and waiting for it.
#pragma once

#include <cstdint>

#include "channel/transfer.h"
#include "cynor.h"

namespace cynor::channel {

// A start that fails is retried while more of the time-out is left than one retry pause.
inline constexpr std::uint32_t kLowestRetryTime = kStartRetryPauseMs;

// Starts an operation with start(error). A pending start pauses 10 ms; a failed one is retried
// every 100 ms, taking the pause off timeLeft, and gives 1002 once too little time is left.
template <typename Start>
int startWithRetries(Start start, std::uint32_t& timeLeft, Pauses& pauses) {
    for (;;) {
        int error = 0;
        switch (start(error)) {
            case platform::IoStart::Completed:
                return CYNOR_OK;
            case platform::IoStart::Pending:
                pauses.pause(kPendingPauseMs);
                return CYNOR_OK;
            case platform::IoStart::Failed:
                break;
        }
        if (timeLeft <= kLowestRetryTime) {
            return CYNOR_E_IO_FAILED;
        }
        pauses.pause(kStartRetryPauseMs);
        timeLeft -= kStartRetryPauseMs;
    }
}

// Waits at most timeoutMs for the started operation: 0 once it completed; 1025 or 1026 after
// cancelling it, so that nothing of it still runs when the call returns.
inline int awaitCompletion(platform::AsyncIo& io, std::uint32_t timeoutMs) {
    switch (platform::waitForIo(io, timeoutMs)) {
        case platform::IoWait::Signalled:
            return CYNOR_OK;
        case platform::IoWait::TimedOut:
            platform::cancelIo(io);
            return CYNOR_E_TIMEOUT;
        case platform::IoWait::Failed:
            break;
    }
    platform::cancelIo(io);
    return CYNOR_E_WAIT_FAILED;
}

}  // namespace cynor::channel
