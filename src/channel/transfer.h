// One read or one complete write on a serial port or a socket, turned from the platform's
// start/wait/fetch primitives into a blocking call with a time-out.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace cynor::channel {

inline constexpr std::uint32_t kWriteTimeoutMs = 3000;

// Pacing of the transfers.
inline constexpr std::uint32_t kPendingPauseMs = 10;
inline constexpr std::uint32_t kFetchPauseMs = 10;
inline constexpr std::uint32_t kStartRetryPauseMs = 100;

// How a transfer spends its pauses: asleep under prescribed pacing; under reply pacing, taking
// the reply's bytes as they arrive and ending the pause once the reply is whole.
class Pauses {
public:
    virtual void pause(std::uint32_t milliseconds) = 0;

protected:
    ~Pauses() = default;
};

// Pauses that sleep their whole time.
Pauses& sleepingPauses();

// 0 with count set; 1002, 1025, 1026, or 2225 when the read brought no byte.
int serialRead(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
               std::uint32_t timeoutMs, Pauses& pauses);
// 0 with count set; 1002, 1025, 1026, or 2225 when a pass sent no byte.
int serialWrite(platform::NativeHandle port, std::span<const std::uint8_t> bytes, int& count,
                Pauses& pauses);

// 0 with count set (0 when the peer closed); 1002, 1025, 1026.
int socketRead(platform::NativeHandle socket, std::span<std::uint8_t> buffer, int& count,
               std::uint32_t timeoutMs, Pauses& pauses);
// 0 once every byte is sent; 1002 when a pass's result cannot be fetched or moves no byte, or
// at once when the peer reset the connection (resetError then holds the system's error, 0
// otherwise); 1025, 1026.
int socketWrite(platform::NativeHandle socket, std::span<const std::uint8_t> bytes,
                int& resetError);

}  // namespace cynor::channel
