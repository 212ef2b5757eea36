// The Windows headers as the Win32 platform layer includes them, and the record each
// asynchronous operation keeps in its AsyncIo.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Windows Sockets must come before the rest of the Windows headers.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "platform/platform.h"

namespace cynor::platform::win32 {

// What one operation started through an AsyncIo is done on.
enum class IoTarget { None, File, Socket };

// The per-call record: the overlapped structure with its manual-reset event, and the handle
// the operation was started on, needed to fetch its result or cancel it.
struct IoRecord {
    OVERLAPPED overlapped;
    HANDLE target;
    IoTarget kind;
    bool started;  // an operation was started and may still be in progress
};

inline IoRecord& record(AsyncIo& io) { return io.state<IoRecord>(); }

inline HANDLE asHandle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline NativeHandle fromHandle(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }
inline SOCKET asSocket(NativeHandle handle) { return static_cast<SOCKET>(handle); }

}  // namespace cynor::platform::win32
