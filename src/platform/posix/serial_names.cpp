// The process-wide map from COM numbers to device paths. It is written rarely (by the host,
// before opening) and read on every serial open, under one mutex.
#include "platform/posix/serial_names.h"

#include <array>
#include <mutex>

#include "platform/platform.h"

namespace cynor::platform {
namespace posix {
namespace {

constexpr std::string_view kDefaultDevicePrefix = "/dev/ttyS";
constexpr std::size_t kLongestComDigits = 3;

std::mutex mapGuard;
std::array<std::string, kLastComNumber + 1> mappedPaths;

}  // namespace

std::optional<int> comNumberOf(std::string_view upperName) {
    if (!upperName.starts_with(kSerialNamePrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = upperName.substr(kSerialNamePrefix.size());
    if (digits.empty() || digits.size() > kLongestComDigits || digits.front() == '0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    if (number < kFirstComNumber || number > kLastComNumber) {
        return std::nullopt;
    }
    return number;
}

std::string devicePathOf(int comNumber) {
    {
        const std::lock_guard lock(mapGuard);
        const std::string& mapped = mappedPaths[static_cast<std::size_t>(comNumber)];
        if (!mapped.empty()) {
            return mapped;
        }
    }
    return std::string(kDefaultDevicePrefix) + std::to_string(comNumber - 1);
}

}  // namespace posix

bool mapSerialPort(int comNumber, std::string_view devicePath) {
    if (comNumber < kFirstComNumber || comNumber > kLastComNumber ||
        devicePath.size() > kMaxDevicePath) {
        return false;
    }
    const std::lock_guard lock(posix::mapGuard);
    posix::mappedPaths[static_cast<std::size_t>(comNumber)] = devicePath;
    return true;
}

}  // namespace cynor::platform
