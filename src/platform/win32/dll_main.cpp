// The DLL's entry point: the C and C++ runtimes are set up before it runs on attach and torn
// down after it runs on detach. Thread notifications do nothing.
#include "platform/win32/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            cynor::platform::onProcessAttach();
            break;
        case DLL_PROCESS_DETACH:
            cynor::platform::onProcessDetach();
            break;
        default:
            break;
    }
    // Loading always succeeds, whatever the attach met.
    return TRUE;
}
