// Input taken as it arrives. A socket waits in select() for its first byte and receives what is
// there. A serial port reads once under time-outs that return at once with the bytes in its
// buffer, or with the first bytes to arrive, or with none at the end of the wait; the port's
// own time-outs are put back after the read.
#include <algorithm>

#include "platform/win32/win32.h"

namespace cynor::platform {
namespace {

// How much longer than the port's own time-out the wait for a serial read lasts before the
// read is cancelled.
constexpr DWORD kSerialWaitMarginMs = 100;

DWORD lengthOf(std::span<std::uint8_t> buffer) {
    return static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
}

// Time-outs under which a read returns with what the buffer holds, or the first bytes that
// arrive within timeoutMs.
COMMTIMEOUTS firstBytesTimeouts(std::uint32_t timeoutMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (timeoutMs > 0) {
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = std::min<DWORD>(timeoutMs, MAXDWORD - 1);
    }
    timeouts.WriteTotalTimeoutConstant = kSerialWriteTotalMs;
    return timeouts;
}

InputTake readFirstSerialBytes(HANDLE port, std::span<std::uint8_t> buffer, std::size_t& count,
                               std::uint32_t timeoutMs, int& error) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        error = static_cast<int>(GetLastError());
        return InputTake::Failed;
    }
    DWORD moved = 0;
    BOOL done = ReadFile(port, buffer.data(), lengthOf(buffer), nullptr, &overlapped);
    if (!done && GetLastError() != ERROR_IO_PENDING) {
        error = static_cast<int>(GetLastError());
        CloseHandle(overlapped.hEvent);
        return InputTake::Failed;
    }
    if (!done) {
        const DWORD wait = timeoutMs >= MAXDWORD - kSerialWaitMarginMs
                               ? INFINITE
                               : timeoutMs + kSerialWaitMarginMs;
        if (WaitForSingleObject(overlapped.hEvent, wait) != WAIT_OBJECT_0) {
            CancelIo(port);
        }
    }
    // Waits for the read's completion, which a cancelled read reports at once; bytes it took
    // before the cancel are kept. A read that ended without bytes may report a failure.
    const BOOL fetched = GetOverlappedResult(port, &overlapped, &moved, TRUE);
    CloseHandle(overlapped.hEvent);
    count = fetched ? moved : 0;
    return count > 0 ? InputTake::Bytes : InputTake::TimedOut;
}

InputTake takeSerialInput(HANDLE port, std::span<std::uint8_t> buffer, std::size_t& count,
                          std::uint32_t timeoutMs, int& error) {
    COMMTIMEOUTS timeouts = firstBytesTimeouts(timeoutMs);
    if (!SetCommTimeouts(port, &timeouts)) {
        error = static_cast<int>(GetLastError());
        return InputTake::Failed;
    }
    const InputTake taken = readFirstSerialBytes(port, buffer, count, timeoutMs, error);
    applySerialTimeouts(win32::fromHandle(port));
    return taken;
}

InputTake takeSocketInput(SOCKET socket, std::span<std::uint8_t> buffer, std::size_t& count,
                          std::uint32_t timeoutMs, int& error) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval limit{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int ready =
        select(0, &readable, nullptr, nullptr, timeoutMs == kWaitForever ? nullptr : &limit);
    if (ready == SOCKET_ERROR) {
        error = WSAGetLastError();
        return InputTake::Failed;
    }
    if (ready == 0) {
        return InputTake::TimedOut;
    }
    const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
    const int got = recv(socket, reinterpret_cast<char*>(buffer.data()), wanted, 0);
    if (got > 0) {
        count = static_cast<std::size_t>(got);
        return InputTake::Bytes;
    }
    if (got == 0) {
        return InputTake::Closed;
    }
    error = WSAGetLastError();
    // Readable without bytes to take: nothing arrived after all.
    return error == WSAEWOULDBLOCK ? InputTake::TimedOut : InputTake::Failed;
}

}  // namespace

InputTake takeArrivedInput(NativeHandle handle, InputSource source, std::span<std::uint8_t> buffer,
                           std::size_t& count, std::uint32_t timeoutMs, int& error) {
    count = 0;
    error = 0;
    if (source == InputSource::Socket) {
        return takeSocketInput(win32::asSocket(handle), buffer, count, timeoutMs, error);
    }
    return takeSerialInput(win32::asHandle(handle), buffer, count, timeoutMs, error);
}

}  // namespace cynor::platform
