// The named mutex shared by one user's processes: an advisory lock on a lock file in the user's
// own lock directory, plus an in-process gate taken first, because flock() does not exclude the
// threads of one process that share a descriptor.
//
// The lock directory lives first in a folder where no other user can create anything (the
// user's runtime folder, or /run for root), so nobody can switch off the exclusion between the
// user's processes by taking the directory's name first; /tmp serves where no such folder
// exists. Nobody else's file can stop an open either: when no lock directory or lock file can
// be used (another user's, open to others, a link, or an error), the mutex excludes the threads
// of this process alone. A child forked after the library was loaded opens the lock file afresh, so
// that its lock is its own and parent and child still exclude each other (a lock taken through a
// descriptor the two shared would be held by both at once).
#include "platform/posix/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/posix/deadline.h"

namespace cynor::platform {
namespace {

using posix::Clock;
using posix::Deadline;

constexpr auto kFirstRetryPause = std::chrono::milliseconds(1);
constexpr auto kLongestRetryPause = std::chrono::milliseconds(10);
constexpr std::size_t kLongestName = 64;
constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kOthersBits = 0077;
constexpr mode_t kWritableByOthers = 0022;
constexpr std::string_view kRuntimeFolders = "/run/user/";
constexpr std::string_view kRootRuntimeFolder = "/run";
constexpr std::string_view kSharedFolder = "/tmp";

// A lock that one thread of the process holds at a time, taken with a time limit.
class LocalGate {
public:
    bool take(const Deadline& deadline) {
        std::unique_lock lock(guard_);
        const auto isFree = [this] { return !held_; };
        if (deadline.unlimited()) {
            changed_.wait(lock, isFree);
        } else if (!changed_.wait_until(lock, deadline.when(), isFree)) {
            return false;
        }
        held_ = true;
        return true;
    }
    void give() {
        {
            const std::lock_guard lock(guard_);
            held_ = false;
        }
        changed_.notify_one();
    }
    // Around fork(): no thread is inside the gate while the process is copied.
    void holdStill() { guard_.lock(); }
    void letGo() { guard_.unlock(); }
    // In the forked child, whose one thread held the gate still across the fork: no thread of
    // the child owns the gate or waits at it (the waiters of the parent are not copied).
    void restartInChild() {
        held_ = false;
        ::new (&changed_) std::condition_variable();
        guard_.unlock();
    }

private:
    std::mutex guard_;
    std::condition_variable changed_;
    bool held_ = false;
};

// The lock file's path, kept in the mutex so that a forked child can open it again without
// building text.
using LockPath = std::array<char, 256>;

struct NamedMutex {
    int fd = -1;  // the lock file, or -1: this process's threads alone are excluded
    LockPath path{};
    LocalGate local;
    std::atomic<std::thread::id> owner{};
    bool fileLocked = false;  // the owner holds the lock file's lock too
    NamedMutex* nextLive = nullptr;
};

NamedMutex* fromHandle(MutexHandle handle) { return reinterpret_cast<NamedMutex*>(handle); }

// Every mutex alive, for the fork handlers.
std::mutex liveGuard;
NamedMutex* liveMutexes = nullptr;
std::once_flag forkHandlersInstalled;

// Names become part of a file name: letters, digits, '-' and '_' only.
bool isSafeName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestName &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

// Usable only when it is this user's and nobody else may enter, read or write it.
bool isPrivateTo(const struct stat& info, uid_t user) {
    return info.st_uid == user && (info.st_mode & kOthersBits) == 0;
}

// Creates the directory when it is missing; true when it is then this user's private
// directory. Links are not followed.
bool preparePrivateDirectory(const std::string& directory, uid_t user) {
    if (::mkdir(directory.c_str(), kPrivateDirectory) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           isPrivateTo(info, user);
}

// Opens or creates the lock file without following links; a file that is not a regular file
// of this user is refused. Only calls that a forked child may make.
int openLockFile(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// flock() has no timed form: try without blocking, pausing 1 ms and growing to 10 ms. A lock
// file that cannot be locked at all (no locks on its file system) leaves the in-process gate
// alone to exclude.
MutexWait takeFileLock(NamedMutex& mutex, const Deadline& deadline) {
    mutex.fileLocked = false;
    if (mutex.fd < 0) {
        return MutexWait::Owned;
    }
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstRetryPause);
    for (;;) {
        if (::flock(mutex.fd, LOCK_EX | LOCK_NB) == 0) {
            mutex.fileLocked = true;
            return MutexWait::Owned;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return MutexWait::Owned;
        }
        const auto now = Clock::now();
        if (deadline.passed(now)) {
            return MutexWait::TimedOut;
        }
        const auto wake =
            deadline.unlimited() ? now + pause : std::min(now + pause, deadline.when());
        std::this_thread::sleep_until(wake);
        pause = std::min<Clock::duration>(pause * 2, kLongestRetryPause);
    }
}

// fork() copies the process while no thread is inside a gate or the list of mutexes.
void beforeFork() {
    liveGuard.lock();
    for (NamedMutex* mutex = liveMutexes; mutex != nullptr; mutex = mutex->nextLive) {
        mutex->local.holdStill();
    }
}

void afterForkInParent() {
    for (NamedMutex* mutex = liveMutexes; mutex != nullptr; mutex = mutex->nextLive) {
        mutex->local.letGo();
    }
    liveGuard.unlock();
}

// The child has only the thread that forked: no thread of it owns a mutex. It opens its own
// description of each lock file; the copy it shares with the parent is closed without
// unlocking, which would release the parent's lock.
void afterForkInChild() {
    for (NamedMutex* mutex = liveMutexes; mutex != nullptr; mutex = mutex->nextLive) {
        mutex->local.restartInChild();
        mutex->owner.store(std::thread::id{});
        mutex->fileLocked = false;
        if (mutex->fd >= 0) {
            const int shared = mutex->fd;
            mutex->fd = openLockFile(mutex->path.data());
            ::close(shared);
        }
    }
    liveGuard.unlock();
}

void addLive(NamedMutex* mutex) {
    std::call_once(forkHandlersInstalled,
                   [] { ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild); });
    const std::lock_guard lock(liveGuard);
    mutex->nextLive = liveMutexes;
    liveMutexes = mutex;
}

void removeLive(NamedMutex* mutex) {
    const std::lock_guard lock(liveGuard);
    for (NamedMutex** link = &liveMutexes; *link != nullptr; link = &(*link)->nextLive) {
        if (*link == mutex) {
            *link = mutex->nextLive;
            return;
        }
    }
}

// The lock file of name under base, or -1 when it cannot be used; path receives its path.
int openNamedLockFile(std::string_view base, std::string_view name, LockPath& path) {
    if (base.empty()) {
        path[0] = '\0';
        return -1;
    }
    const uid_t user = ::geteuid();
    const std::string directory = posix::lockDirectoryOf(base, user);
    const int length = std::snprintf(path.data(), path.size(), "%s/%.*s.lock", directory.c_str(),
                                     static_cast<int>(name.size()), name.data());
    if (length < 0 || static_cast<std::size_t>(length) >= path.size() ||
        !preparePrivateDirectory(directory, user)) {
        path[0] = '\0';
        return -1;
    }
    return openLockFile(path.data());
}

}  // namespace

namespace posix {

std::string lockDirectoryOf(std::string_view base, uid_t user) {
    return std::string(base) + "/cynor-" + std::to_string(user);
}

bool isTrustedBase(const std::string& folder, uid_t user) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
           (info.st_mode & kWritableByOthers) == 0;
}

std::vector<std::string> lockBasesOf(uid_t user) {
    std::vector<std::string> bases;
    const std::string runtime = user == 0 ? std::string(kRootRuntimeFolder)
                                          : std::string(kRuntimeFolders) + std::to_string(user);
    if (isTrustedBase(runtime, user)) {
        bases.push_back(runtime);
    }
    bases.emplace_back(kSharedFolder);
    return bases;
}

MutexHandle createNamedMutexUnder(const std::vector<std::string>& bases, const char* name) {
    if (name == nullptr || !isSafeName(std::string_view(name, ::strnlen(name, kLongestName + 1)))) {
        return kNoMutex;
    }
    auto* mutex = new (std::nothrow) NamedMutex;
    if (mutex == nullptr) {
        return kNoMutex;
    }
    for (const std::string& base : bases) {
        mutex->fd = openNamedLockFile(base, name, mutex->path);
        if (mutex->fd >= 0) {
            break;
        }
    }
    addLive(mutex);
    return reinterpret_cast<MutexHandle>(mutex);
}

std::string lockFileOf(MutexHandle handle) {
    const NamedMutex* mutex = fromHandle(handle);
    return mutex != nullptr && mutex->fd >= 0 ? std::string(mutex->path.data()) : std::string();
}

bool holdsLockFile(MutexHandle handle) {
    const NamedMutex* mutex = fromHandle(handle);
    return mutex != nullptr && mutex->fd >= 0;
}

}  // namespace posix

MutexHandle createNamedMutex(const char* name) {
    return posix::createNamedMutexUnder(posix::lockBasesOf(::geteuid()), name);
}

MutexWait waitForMutex(MutexHandle handle, std::uint32_t timeoutMs) {
    NamedMutex* mutex = fromHandle(handle);
    if (mutex == nullptr) {
        return MutexWait::Failed;
    }
    const Deadline deadline = Deadline::after(timeoutMs);
    if (!mutex->local.take(deadline)) {
        return MutexWait::TimedOut;
    }
    const MutexWait outcome = takeFileLock(*mutex, deadline);
    if (outcome != MutexWait::Owned) {
        mutex->local.give();
        return outcome;
    }
    mutex->owner.store(std::this_thread::get_id());
    return MutexWait::Owned;
}

bool releaseMutex(MutexHandle handle) {
    NamedMutex* mutex = fromHandle(handle);
    // Only the owning thread may release, as with a Windows mutex.
    if (mutex == nullptr || mutex->owner.load() != std::this_thread::get_id()) {
        return false;
    }
    mutex->owner.store(std::thread::id{});
    const bool unlocked = !mutex->fileLocked || ::flock(mutex->fd, LOCK_UN) == 0;
    mutex->fileLocked = false;
    mutex->local.give();
    return unlocked;
}

void closeMutex(MutexHandle handle) {
    NamedMutex* mutex = fromHandle(handle);
    if (mutex == nullptr) {
        return;
    }
    removeLive(mutex);
    if (mutex->fd >= 0) {
        ::close(mutex->fd);
    }
    delete mutex;
}

}  // namespace cynor::platform
