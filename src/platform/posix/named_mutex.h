// The named mutex of the POSIX layer as its tests see it: where its lock file lives, and
// whether a mutex holds a lock file at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace cynor::platform::posix {

// Every process of one user finds its lock files in one directory, whatever its environment:
// "<base>/cynor-<uid>", base being /tmp. The directory must be the user's own and closed to
// everyone else (mode 0700); it is created so when it is missing.
inline constexpr std::string_view kLockBase = "/tmp";
std::string lockDirectoryOf(std::string_view base, uid_t user);

// createNamedMutex with the lock directory under base instead of /tmp.
MutexHandle createNamedMutexUnder(std::string_view base, const char* name);

// False when the mutex fell back to excluding the threads of this process alone, because its
// lock directory or lock file could not be used (someone else's, open to others, or not
// there); other processes are then not excluded, but nothing waits or fails for it.
bool holdsLockFile(MutexHandle mutex);

}  // namespace cynor::platform::posix
