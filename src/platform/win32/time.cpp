// The library's one pause.
#include "platform/win32/win32.h"

namespace cynor::platform {

void sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace cynor::platform
