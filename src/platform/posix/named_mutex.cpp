// The named mutex shared by one user's processes: an advisory lock on a lock file, plus an
// in-process gate taken first, because flock() does not exclude the threads of one process
// that share a descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/deadline.h"

namespace cynor::platform {
namespace {

using posix::Clock;
using posix::Deadline;

constexpr auto kFirstRetryPause = std::chrono::milliseconds(1);
constexpr auto kLongestRetryPause = std::chrono::milliseconds(10);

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

private:
    std::mutex guard_;
    std::condition_variable changed_;
    bool held_ = false;
};

struct NamedMutex {
    int fd = -1;
    LocalGate local;
    std::atomic<std::thread::id> owner{};
};

NamedMutex* fromHandle(MutexHandle handle) { return reinterpret_cast<NamedMutex*>(handle); }

// Names become part of a file name: letters, digits, '-' and '_' only.
bool isSafeName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// $XDG_RUNTIME_DIR when it is a directory of this user, otherwise /tmp.
std::string lockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        return runtime;
    }
    return "/tmp";
}

std::string lockFilePath(std::string_view name) {
    return lockDirectory() + "/cynor-" + std::to_string(::geteuid()) + "-" + std::string(name) +
           ".lock";
}

// Opens or creates the lock file without following links; a file that is not a regular file
// of this user is refused.
int openLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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

// flock() has no timed form: try without blocking, pausing 1 ms and growing to 10 ms.
MutexWait takeFileLock(NamedMutex& mutex, const Deadline& deadline) {
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstRetryPause);
    for (;;) {
        if (::flock(mutex.fd, LOCK_EX | LOCK_NB) == 0) {
            return MutexWait::Owned;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return MutexWait::Failed;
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

}  // namespace

MutexHandle createNamedMutex(const char* name) {
    if (name == nullptr || !isSafeName(std::string_view(name, ::strnlen(name, 65)))) {
        return kNoMutex;
    }
    const int fd = openLockFile(lockFilePath(name));
    if (fd < 0) {
        return kNoMutex;
    }
    auto* mutex = new (std::nothrow) NamedMutex;
    if (mutex == nullptr) {
        ::close(fd);
        return kNoMutex;
    }
    mutex->fd = fd;
    return reinterpret_cast<MutexHandle>(mutex);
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
    const bool unlocked = ::flock(mutex->fd, LOCK_UN) == 0;
    mutex->local.give();
    return unlocked;
}

void closeMutex(MutexHandle handle) {
    NamedMutex* mutex = fromHandle(handle);
    if (mutex == nullptr) {
        return;
    }
    ::close(mutex->fd);
    delete mutex;
}

}  // namespace cynor::platform
