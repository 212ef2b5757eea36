// The DLL under test as a Windows host sees it: loaded with LoadLibraryA, every function
// resolved by its export name with GetProcAddress, and the simulator's endpoints taken from the
// environment that tests/wine_*.sh sets up.
#pragma once

// Windows Sockets must come before the rest of the Windows headers.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cstdint>
#include <string>

#include "cynor.h"

namespace cynor::wintest {

// The loaded cynor.dll (CYNOR_DLL names its path; "cynor.dll" otherwise), loaded once.
HMODULE library();

// The address of an export, or nullptr.
FARPROC exportAddress(const char* name);

// A function of the DLL by its export name, typed as the header declares it.
template <typename Function>
Function function(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(exportAddress(name)));
}

// Resolves an export named after a header declaration; the test fails when it is missing.
#define CYNOR_FN(name) ::cynor::wintest::required<decltype(&::name)>(#name)

template <typename Function>
Function required(const char* name);

// Wine's serial emulation differs from Windows in two measured points (see the tests that
// use this); everything else is expected to behave as on Windows.
bool runningUnderWine();

// The simulators' endpoints, 0 or "" when the environment does not name them: the clean
// simulator's TCP port and COM port, the fault simulator's TCP port and COM port, and the port
// whose polling frames are GCU-addressed.
std::uint16_t simulatorPort();
std::string simulatorComPort();
std::uint16_t faultSimulatorPort();
std::string faultSimulatorComPort();
std::uint16_t gcuPollingPort();

// Milliseconds since an arbitrary start, for lower bounds on pauses, and since such a start.
std::uint64_t nowMs();
inline std::uint64_t elapsedMs(std::uint64_t start) { return nowMs() - start; }
// The system tick counts in steps of up to 16 ms on Windows; lower bounds allow for one step
// at each end.
inline constexpr std::uint64_t kTickSlackMs = 32;

}  // namespace cynor::wintest

#include <gtest/gtest.h>

template <typename Function>
Function cynor::wintest::required(const char* name) {
    Function address = function<Function>(name);
    EXPECT_NE(address, nullptr) << name << " is not exported";
    return address;
}
