// Host files on Windows: file handles opened with CreateFileA. Windows has no sticky
// world-writable folders, so no link is refused; a file's identity is its volume serial number
// and file index.
#include "platform/win32/win32.h"

namespace cynor::platform {
namespace {

using win32::asHandle;
using win32::fromHandle;

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The most bytes one ReadFile or WriteFile moves.
constexpr std::size_t kLargestTransfer = 1u << 30;

OpenedFile opened(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        return {FileOpen::Failed, kInvalidHandle, static_cast<int>(GetLastError())};
    }
    return {FileOpen::Opened, fromHandle(file), 0};
}

DWORD chunk(std::size_t remaining) {
    return static_cast<DWORD>(remaining < kLargestTransfer ? remaining : kLargestTransfer);
}

}  // namespace

OpenedFile openFileForReading(const char* path) {
    return opened(CreateFileA(path, GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

OpenedFile openFileForWriting(const char* path) {
    return opened(CreateFileA(path, GENERIC_WRITE, kShareReadWrite, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool fileIdentity(NativeHandle file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(asHandle(file)) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(asHandle(file), &information)) {
        return false;
    }
    identity = {
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}

int truncateFile(NativeHandle file) {
    if (GetFileType(asHandle(file)) != FILE_TYPE_DISK) {
        return 0;
    }
    if (SetFilePointer(asHandle(file), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(asHandle(file))) {
        return static_cast<int>(GetLastError());
    }
    return 0;
}

int readFile(NativeHandle file, std::span<std::uint8_t> target, std::size_t& count) {
    count = 0;
    while (count < target.size()) {
        DWORD got = 0;
        if (!ReadFile(asHandle(file), target.data() + count, chunk(target.size() - count), &got,
                      nullptr)) {
            const DWORD error = GetLastError();
            return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE
                       ? 0
                       : static_cast<int>(error);
        }
        if (got == 0) break;
        count += got;
    }
    return 0;
}

int writeFile(NativeHandle file, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(asHandle(file), bytes.data() + written, chunk(bytes.size() - written), &put,
                       nullptr)) {
            return static_cast<int>(GetLastError());
        }
        if (put == 0) return ERROR_WRITE_FAULT;
        written += put;
    }
    return 0;
}

int closeFile(NativeHandle file) {
    return CloseHandle(asHandle(file)) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace cynor::platform
