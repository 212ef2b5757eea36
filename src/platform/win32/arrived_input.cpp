// Input taken as it arrives. A socket posts one receive, which completes with the bytes that
// have arrived or the first to arrive. A serial port reads once under time-outs that return at once
// with the bytes in its buffer, or with the first bytes to arrive, or with none at the end of the
// wait; the port's own time-outs are put back after the read.
#include <algorithm>

#include "platform/win32/win32.h"

namespace cynor::platform {
namespace {

// How much longer than the port's own time-out the wait for a serial read lasts before the
// read is cancelled.
constexpr DWORD kSerialWaitMarginMs = 100;
constexpr DWORD kFirstBytesIntervalMs = 1;

DWORD lengthOf(std::span<std::uint8_t> buffer) {
    return static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
}

// Time-outs under which a read returns 1 ms after the bytes in the buffer or the first bytes to
// arrive (an interval of 1 ms with no further byte), or empty after timeoutMs (at least 1 ms).
// The documented "return at once" settings (an interval of MAXDWORD) are not used: Wine keeps
// such a read pending.
COMMTIMEOUTS firstBytesTimeouts(std::uint32_t timeoutMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kFirstBytesIntervalMs;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = std::clamp<DWORD>(timeoutMs, 1, MAXDWORD - 1);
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
    // Waits for the read's completion, which a cancelled read reports at once with the bytes it
    // took before the cancel (and a failure). A read that ended without bytes may also report a
    // failure (Wine).
    GetOverlappedResult(port, &overlapped, &moved, TRUE);
    CloseHandle(overlapped.hEvent);
    count = std::min<std::size_t>(moved, buffer.size());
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

// A receive posted for the bytes, as the channel's reads post theirs (with no receive buffer of
// its own, a socket hands arriving bytes to the posted receive); cancelled when nothing arrives
// in time, keeping what it took before the cancel.
InputTake takeSocketInput(SOCKET socket, std::span<std::uint8_t> buffer, std::size_t& count,
                          std::uint32_t timeoutMs, int& error) {
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = WSACreateEvent();
    if (overlapped.hEvent == WSA_INVALID_EVENT) {
        error = WSAGetLastError();
        return InputTake::Failed;
    }
    WSABUF piece{lengthOf(buffer), reinterpret_cast<char*>(buffer.data())};
    DWORD flags = 0;
    if (WSARecv(socket, &piece, 1, nullptr, &flags, &overlapped, nullptr) != 0 &&
        WSAGetLastError() != WSA_IO_PENDING) {
        error = WSAGetLastError();
        WSACloseEvent(overlapped.hEvent);
        return InputTake::Failed;
    }
    if (WSAWaitForMultipleEvents(1, &overlapped.hEvent, FALSE, timeoutMs, FALSE) !=
        WSA_WAIT_EVENT_0) {
        CancelIo(reinterpret_cast<HANDLE>(socket));
    }
    DWORD moved = 0;
    flags = 0;
    const BOOL fetched = WSAGetOverlappedResult(socket, &overlapped, &moved, TRUE, &flags);
    const int failure = fetched ? 0 : WSAGetLastError();
    WSACloseEvent(overlapped.hEvent);
    if (fetched) {
        count = moved;
        return moved > 0 ? InputTake::Bytes : InputTake::Closed;
    }
    if (failure == WSA_OPERATION_ABORTED) {
        return InputTake::TimedOut;
    }
    error = failure;
    return InputTake::Failed;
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
