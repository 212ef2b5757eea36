// The named mutex of the POSIX layer as its tests see it: where its lock file lives, and
// whether a mutex holds a lock file at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace cynor::platform::posix {

// Every process of one user finds its lock files in one directory, whatever its environment:
// "<base>/cynor-<uid>", under the first base of lockBasesOf that can hold it. The directory
// must be the user's own and closed to everyone else (mode 0700); it is created so when it is
// missing.
std::string lockDirectoryOf(std::string_view base, uid_t user);

// Where a user's lock directory may live, most trusted first: a folder in which no other user
// can create anything (the user's runtime folder /run/user/<uid> when it exists and is the
// user's own and closed to writes of others; for root, /run when it is root's and likewise
// closed), then /tmp, where anyone may take the directory's name first.
std::vector<std::string> lockBasesOf(uid_t user);
// Whether folder can be a trusted base for user: a directory (not a link) that user owns and
// that neither its group nor others may write.
bool isTrustedBase(const std::string& folder, uid_t user);

// createNamedMutex with the lock directory under the first of bases that can hold it (each
// used as it is, /tmp-like bases included); the in-process lock when none can.
MutexHandle createNamedMutexUnder(const std::vector<std::string>& bases, const char* name);

// The lock file a mutex locks, or "" when it excludes the threads of this process alone.
std::string lockFileOf(MutexHandle mutex);

// False when the mutex fell back to excluding the threads of this process alone, because its
// lock directory or lock file could not be used (someone else's, open to others, or not
// there); other processes are then not excluded, but nothing waits or fails for it.
bool holdsLockFile(MutexHandle mutex);

}  // namespace cynor::platform::posix
