// Serial ports: the device "\\.\COMn" opened exclusively for overlapped I/O, its line
// settings, time-outs, event mask and purge.
#include <algorithm>
#include <array>

#include "common/last_error.h"
#include "cynor.h"
#include "platform/system_cause.h"
#include "platform/win32/win32.h"

namespace cynor::platform {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
// "\\.\" and the longest port name the channel code passes, with room for the NUL.
constexpr std::size_t kDevicePathCapacity = 32;

constexpr BYTE kDataBits = 8;
constexpr BYTE kNoParity = 0;
constexpr BYTE kOneStopBit = 0;
constexpr WORD kFlowLimit = 256;

// The port itself keeps the completion times of reads and writes.
constexpr COMMTIMEOUTS kPortTimeouts{
    .ReadIntervalTimeout = kSerialReadIntervalMs,
    .ReadTotalTimeoutMultiplier = kSerialReadPerByteMs,
    .ReadTotalTimeoutConstant = kSerialReadTotalMs,
    .WriteTotalTimeoutMultiplier = 0,
    .WriteTotalTimeoutConstant = kSerialWriteTotalMs,
};

constexpr DWORD kEventMask = EV_RXCHAR | EV_TXEMPTY;  // 0x0005
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

}  // namespace

NativeHandle openSerialPort(std::string_view upperName) {
    std::array<char, kDevicePathCapacity> path{};
    if (kDevicePrefix.size() + upperName.size() >= path.size()) {
        return kInvalidHandle;
    }
    auto end = std::copy(kDevicePrefix.begin(), kDevicePrefix.end(), path.begin());
    std::copy(upperName.begin(), upperName.end(), end);
    HANDLE port = CreateFileA(path.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        noteSystemCause(CYNOR_E_OPEN_FAILED, static_cast<int>(GetLastError()),
                        "cannot open serial port %s", path.data());
        return kInvalidHandle;
    }
    return win32::fromHandle(port);
}

void applySerialLineSettings(NativeHandle port, std::uint32_t baudRate) {
    DCB settings{};
    settings.DCBlength = sizeof(settings);
    // Only settings read from the port are written back, so every other field keeps its value.
    if (!GetCommState(win32::asHandle(port), &settings)) {
        return;
    }
    settings.BaudRate = baudRate;
    settings.ByteSize = kDataBits;
    settings.Parity = kNoParity;
    settings.StopBits = kOneStopBit;
    settings.XonLim = kFlowLimit;
    settings.XoffLim = kFlowLimit;
    SetCommState(win32::asHandle(port), &settings);
}

void applySerialTimeouts(NativeHandle port) {
    COMMTIMEOUTS timeouts = kPortTimeouts;
    SetCommTimeouts(win32::asHandle(port), &timeouts);
}

void setSerialEventMask(NativeHandle port) { SetCommMask(win32::asHandle(port), kEventMask); }

int purgeSerial(NativeHandle port) {
    if (PurgeComm(win32::asHandle(port), kPurgeAll)) {
        return 0;
    }
    return static_cast<int>(GetLastError());
}

bool closeSerial(NativeHandle port) { return CloseHandle(win32::asHandle(port)) != 0; }

// Windows names the device after the port, so there is nothing to map: every number a COM
// name can carry is accepted and the device path is not used.
bool mapSerialPort(int comNumber, std::string_view /*devicePath*/) {
    return comNumber >= kFirstComNumber && comNumber <= kLastComNumber;
}

}  // namespace cynor::platform
