// Overlapped-style I/O emulated on POSIX. A start records the operation (moving at once what
// a socket offers); the wait carries it on with poll() under the operation's completion rule;
// the fetch reports the bytes moved. Nothing runs outside the caller's call, so a cancel only
// forgets the operation.
#include <new>

#include "platform/posix/async_state.h"

namespace cynor::platform {

using posix::IoKind;
using posix::IoPhase;
using posix::IoState;

AsyncIo::AsyncIo() { new (storage_.data()) IoState{}; }

AsyncIo::~AsyncIo() {
    cancelIo(*this);
    state<IoState>().~IoState();
}

bool AsyncIo::valid() const { return true; }

IoWait waitForIo(AsyncIo& record, std::uint32_t timeoutMs) {
    IoState& io = record.state<IoState>();
    const posix::Deadline deadline = posix::Deadline::after(timeoutMs);
    bool signalled = io.phase == IoPhase::Completed || io.phase == IoPhase::Errored;
    if (!signalled && io.phase == IoPhase::Pending) {
        switch (io.kind) {
            case IoKind::SerialRead:
                signalled = posix::continueSerialRead(io, deadline);
                break;
            case IoKind::SerialWrite:
                signalled = posix::continueSerialWrite(io, deadline);
                break;
            case IoKind::SocketReceive:
            case IoKind::SocketSend:
                signalled = posix::continueSocketTransfer(io, deadline);
                break;
            case IoKind::None:
                break;
        }
    }
    if (signalled) {
        return IoWait::Signalled;
    }
    if (io.phase == IoPhase::Idle) {
        // An operation that never started is never signalled: the wait lasts its time.
        if (posix::pollUntil(nullptr, 0, deadline) < 0) {
            return IoWait::Failed;
        }
    }
    return IoWait::TimedOut;
}

bool fetchIoResult(AsyncIo& record, std::size_t& count) {
    const IoState& io = record.state<IoState>();
    if (io.phase != IoPhase::Completed) {
        return false;
    }
    count = io.count;
    return true;
}

void cancelIo(AsyncIo& record) {
    IoState& io = record.state<IoState>();
    if (io.phase == IoPhase::Pending) {
        io.phase = IoPhase::Idle;
    }
}

}  // namespace cynor::platform
