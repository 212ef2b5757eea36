// Overlapped I/O on serial ports and sockets, one operation per AsyncIo: a manual-reset event
// and an overlapped record created for the call, and cancellation that waits until the
// operation can no longer write into the caller's buffer.
#include <algorithm>
#include <limits>
#include <new>

#include "platform/win32/win32.h"

namespace cynor::platform {

using win32::IoRecord;
using win32::IoTarget;
using win32::record;

namespace {

SOCKET socketOf(const IoRecord& rec) {
    return win32::asSocket(reinterpret_cast<NativeHandle>(rec.target));
}

// Windows and Wine report an operation still in progress through the record's status word.
bool mayStillRun(const IoRecord& rec) {
    return rec.started && !HasOverlappedIoCompleted(&rec.overlapped);
}

// Asks the system to cancel the operation and waits for its completion, which the cancelled
// operation reports at once.
void cancelAndWait(IoRecord& rec) {
    if (mayStillRun(rec)) {
        CancelIo(rec.target);
        DWORD moved = 0;
        if (rec.kind == IoTarget::Socket) {
            DWORD flags = 0;
            WSAGetOverlappedResult(socketOf(rec), &rec.overlapped, &moved, TRUE, &flags);
        } else {
            GetOverlappedResult(rec.target, &rec.overlapped, &moved, TRUE);
        }
    }
    rec.started = false;
}

// Clears the record for the next operation, keeping its event.
void prepare(IoRecord& rec, IoTarget kind, NativeHandle target) {
    cancelAndWait(rec);
    HANDLE event = rec.overlapped.hEvent;
    rec.overlapped = OVERLAPPED{};
    rec.overlapped.hEvent = event;
    ResetEvent(event);
    rec.target = win32::asHandle(target);
    rec.kind = kind;
}

DWORD lengthOf(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

IoStart fileStartOutcome(BOOL done, IoRecord& rec, int& error) {
    if (done) {
        rec.started = true;
        return IoStart::Completed;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) {
        rec.started = true;
        return IoStart::Pending;
    }
    error = static_cast<int>(code);
    return IoStart::Failed;
}

IoStart socketStartOutcome(int status, IoRecord& rec, int& error) {
    if (status == 0) {
        rec.started = true;
        return IoStart::Completed;
    }
    const int code = WSAGetLastError();
    if (code == WSA_IO_PENDING) {
        rec.started = true;
        return IoStart::Pending;
    }
    error = code;
    return IoStart::Failed;
}

}  // namespace

AsyncIo::AsyncIo() {
    IoRecord& rec = *::new (static_cast<void*>(&record(*this))) IoRecord{};
    rec.overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    rec.kind = IoTarget::None;
}

AsyncIo::~AsyncIo() {
    IoRecord& rec = record(*this);
    cancelAndWait(rec);
    if (rec.overlapped.hEvent != nullptr) {
        CloseHandle(rec.overlapped.hEvent);
    }
}

bool AsyncIo::valid() const {
    return reinterpret_cast<const IoRecord*>(storage_.data())->overlapped.hEvent != nullptr;
}

IoStart startSerialRead(AsyncIo& io, NativeHandle port, std::span<std::uint8_t> buffer,
                        int& error) {
    IoRecord& rec = record(io);
    if (!io.valid()) {
        error = ERROR_INVALID_HANDLE;
        return IoStart::Failed;
    }
    prepare(rec, IoTarget::File, port);
    const BOOL done =
        ReadFile(rec.target, buffer.data(), lengthOf(buffer.size()), nullptr, &rec.overlapped);
    return fileStartOutcome(done, rec, error);
}

IoStart startSerialWrite(AsyncIo& io, NativeHandle port, std::span<const std::uint8_t> bytes,
                         int& error) {
    IoRecord& rec = record(io);
    if (!io.valid()) {
        error = ERROR_INVALID_HANDLE;
        return IoStart::Failed;
    }
    prepare(rec, IoTarget::File, port);
    const BOOL done =
        WriteFile(rec.target, bytes.data(), lengthOf(bytes.size()), nullptr, &rec.overlapped);
    return fileStartOutcome(done, rec, error);
}

IoStart startSocketReceive(AsyncIo& io, NativeHandle socket, std::span<std::uint8_t> buffer,
                           int& error) {
    IoRecord& rec = record(io);
    if (!io.valid()) {
        error = WSA_INVALID_HANDLE;
        return IoStart::Failed;
    }
    prepare(rec, IoTarget::Socket, socket);
    WSABUF piece{lengthOf(buffer.size()), reinterpret_cast<char*>(buffer.data())};
    DWORD flags = 0;
    const int status =
        WSARecv(win32::asSocket(socket), &piece, 1, nullptr, &flags, &rec.overlapped, nullptr);
    return socketStartOutcome(status, rec, error);
}

IoStart startSocketSend(AsyncIo& io, NativeHandle socket, std::span<const std::uint8_t> bytes,
                        int& error) {
    IoRecord& rec = record(io);
    if (!io.valid()) {
        error = WSA_INVALID_HANDLE;
        return IoStart::Failed;
    }
    prepare(rec, IoTarget::Socket, socket);
    // WSASend takes a non-constant buffer description but only reads the bytes.
    WSABUF piece{lengthOf(bytes.size()),
                 const_cast<char*>(reinterpret_cast<const char*>(bytes.data()))};
    const int status =
        WSASend(win32::asSocket(socket), &piece, 1, nullptr, 0, &rec.overlapped, nullptr);
    return socketStartOutcome(status, rec, error);
}

IoWait waitForIo(AsyncIo& io, std::uint32_t timeoutMs) {
    IoRecord& rec = record(io);
    if (!io.valid()) {
        return IoWait::Failed;
    }
    DWORD outcome = WAIT_FAILED;
    if (rec.kind == IoTarget::Socket) {
        outcome = WSAWaitForMultipleEvents(1, &rec.overlapped.hEvent, FALSE, timeoutMs, FALSE);
    } else {
        outcome = WaitForSingleObject(rec.overlapped.hEvent, timeoutMs);
    }
    ResetEvent(rec.overlapped.hEvent);
    if (outcome == WAIT_OBJECT_0) {
        return IoWait::Signalled;
    }
    return outcome == WAIT_TIMEOUT ? IoWait::TimedOut : IoWait::Failed;
}

bool fetchIoResult(AsyncIo& io, std::size_t& count) {
    IoRecord& rec = record(io);
    if (!rec.started) {
        return false;
    }
    DWORD moved = 0;
    BOOL fetched = FALSE;
    if (rec.kind == IoTarget::Socket) {
        DWORD flags = 0;
        fetched = WSAGetOverlappedResult(socketOf(rec), &rec.overlapped, &moved, FALSE, &flags);
    } else {
        fetched = GetOverlappedResult(rec.target, &rec.overlapped, &moved, FALSE);
    }
    if (!fetched) {
        return false;
    }
    rec.started = false;
    count = moved;
    return true;
}

void cancelIo(AsyncIo& io) { cancelAndWait(record(io)); }

}  // namespace cynor::platform
