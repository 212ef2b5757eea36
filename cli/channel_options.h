// Turns the channel options into an open channel.
#pragma once

#include "cynor.hpp"
#include "options.h"

namespace cynor::cli {

// The COM number a device path (--port /dev/...) is mapped to before it is opened.
inline constexpr int kMappedComNumber = 255;

// --host (with --tcp-port, --probe, --bind, --connect-timeout) opens TCP; --port opens a serial
// port by name, or maps a device path to COM255 first. Throws UsageError when neither or both
// are given, cynor::Error when the open fails.
Channel openChannel(const GlobalOptions& options);

}  // namespace cynor::cli
