// The named mutex shared by the processes of one logon session.
#include "platform/win32/win32.h"

namespace cynor::platform {

MutexHandle createNamedMutex(const char* name) {
    // Opens the existing mutex when another process created it first.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    return reinterpret_cast<MutexHandle>(mutex);
}

MutexWait waitForMutex(MutexHandle mutex, std::uint32_t timeoutMs) {
    if (mutex == kNoMutex) {
        return MutexWait::Failed;
    }
    switch (WaitForSingleObject(reinterpret_cast<HANDLE>(mutex), timeoutMs)) {
        case WAIT_OBJECT_0:
            return MutexWait::Owned;
        case WAIT_TIMEOUT:
            return MutexWait::TimedOut;
        case WAIT_ABANDONED:
            // The wait took over a mutex whose owner ended without releasing it. The caller
            // treats this as not owned, so the ownership is handed back at once; otherwise
            // every other thread and process would wait in vain.
            ReleaseMutex(reinterpret_cast<HANDLE>(mutex));
            return MutexWait::Abandoned;
        default:
            return MutexWait::Failed;
    }
}

bool releaseMutex(MutexHandle mutex) {
    return mutex != kNoMutex && ReleaseMutex(reinterpret_cast<HANDLE>(mutex)) != 0;
}

void closeMutex(MutexHandle mutex) {
    if (mutex != kNoMutex) {
        CloseHandle(reinterpret_cast<HANDLE>(mutex));
    }
}

}  // namespace cynor::platform
