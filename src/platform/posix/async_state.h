// The emulation state that an AsyncIo record holds on POSIX, shared by the serial and socket
// halves of the emulation.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/posix/deadline.h"

namespace cynor::platform::posix {

enum class IoKind : std::uint8_t { None, SerialRead, SerialWrite, SocketReceive, SocketSend };

enum class IoPhase : std::uint8_t {
    Idle,       // never started, failed to start, or cancelled: never signalled
    Pending,    // started; the wait carries it on
    Completed,  // signalled; count holds the bytes moved
    Errored,    // signalled, but the operation failed: its result cannot be fetched
};

struct IoState {
    IoKind kind = IoKind::None;
    IoPhase phase = IoPhase::Idle;
    bool lineSilent = false;  // the far side of the line hung up: nothing more arrives
    int fd = -1;
    std::uint8_t* readTarget = nullptr;
    const std::uint8_t* writeSource = nullptr;
    std::size_t length = 0;
    std::size_t count = 0;
    Clock::time_point started{};
    Clock::time_point lastByte{};
};

// An error after which the same transfer may simply be tried again: the descriptor was not
// ready, or a signal interrupted the call.
inline bool isTransientError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Carries a pending operation on until it completes or the caller's deadline passes;
// true once the operation is signalled.
bool continueSerialRead(IoState& io, const Deadline& callerDeadline);
bool continueSerialWrite(IoState& io, const Deadline& callerDeadline);
bool continueSocketTransfer(IoState& io, const Deadline& callerDeadline);

}  // namespace cynor::platform::posix
