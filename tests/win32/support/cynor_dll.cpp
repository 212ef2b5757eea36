/*
 * Loads the DLL under test, resolves its exports and reads the simulator endpoints from the
 * environment. Export lookups go through library(), so the first use triggers the load.
 */
#include "support/cynor_dll.h"

#include <cstdlib>

namespace cynor::wintest {

HMODULE library() {
    // Initialised once, so a failed load is kept as null and not retried. An empty CYNOR_DLL
    // counts as unset.
    static HMODULE module = [] {
        const char* path = std::getenv("CYNOR_DLL");
        return LoadLibraryA(path != nullptr && *path != '\0' ? path : "cynor.dll");
    }();
    return module;
}

FARPROC exportAddress(const char* name) {
    HMODULE module = library();
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this name and the Windows one does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

std::uint16_t portFrom(const char* variable) {
    const char* text = std::getenv(variable);
    // Text without leading digits also converts to 0, the value for an unset variable.
    return text == nullptr ? 0 : static_cast<std::uint16_t>(std::strtoul(text, nullptr, 10));
}

std::string textFrom(const char* variable) {
    const char* text = std::getenv(variable);
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

std::uint16_t simulatorPort() { return portFrom("CYNOR_SIM_PORT"); }
std::string simulatorComPort() { return textFrom("CYNOR_SIM_COM"); }
std::uint16_t faultSimulatorPort() { return portFrom("CYNOR_SIM_FAULT_PORT"); }
std::string faultSimulatorComPort() { return textFrom("CYNOR_SIM_FAULT_COM"); }
std::uint16_t gcuPollingPort() { return portFrom("CYNOR_SIM_GCU_PORT"); }

std::uint64_t nowMs() { return GetTickCount64(); }

}  // namespace cynor::wintest
