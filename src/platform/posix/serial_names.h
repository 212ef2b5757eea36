// COM names on Linux: "COMn" (n from 1 to 255) names a device path, mapped by the host or
// /dev/ttyS(n-1) by default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cynor::platform::posix {

// The port number of an upper-cased "COMn" name; nothing when the rest is not a decimal
// number from 1 to 255 written without leading zeros.
std::optional<int> comNumberOf(std::string_view upperName);

// The device path a COM number opens.
std::string devicePathOf(int comNumber);

}  // namespace cynor::platform::posix
