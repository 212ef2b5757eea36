// Host files on POSIX: descriptors, with the symlink rule applied to every link an output path
// passes through. The in-memory platform of the tests uses these too, since its files are real.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace cynor::platform {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as fopen does

int fd(NativeHandle handle) { return static_cast<int>(handle); }

bool stickyAndWorldWritable(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

enum class Resolved { Ok, Failed, ForeignLink };

// Follows the links path names, judging each in its own folder, to the path a write lands on.
Resolved resolveOutputPath(std::string path, std::string& resolved, int& error) {
    for (int links = 0;; ++links) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
            // A missing file is created where the chain ends.
            resolved = path;
            return Resolved::Ok;
        }
        if (links == kMostLinks) {
            error = ELOOP;
            return Resolved::Failed;
        }
        const std::string folder = folderOf(path);
        struct stat folderEntry {};
        if (::stat(folder.c_str(), &folderEntry) != 0) {
            error = errno;
            return Resolved::Failed;
        }
        if (entry.st_uid != ::geteuid() && stickyAndWorldWritable(folderEntry)) {
            return Resolved::ForeignLink;
        }
        std::array<char, 4096> target{};
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0 || static_cast<std::size_t>(length) >= target.size() - 1) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return Resolved::Failed;
        }
        const std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folder + "/" + next;
    }
}

OpenedFile opened(int descriptor) {
    if (descriptor < 0) {
        return {FileOpen::Failed, kInvalidHandle, errno};
    }
    return {FileOpen::Opened, static_cast<NativeHandle>(descriptor), 0};
}

}  // namespace

OpenedFile openFileForReading(const char* path) {
    return opened(::open(path, O_RDONLY | O_CLOEXEC));
}

OpenedFile openFileForWriting(const char* path) {
    std::string resolved;
    int error = 0;
    switch (resolveOutputPath(path, resolved, error)) {
        case Resolved::ForeignLink:
            return {FileOpen::ForeignLink, kInvalidHandle, 0};
        case Resolved::Failed:
            return {FileOpen::Failed, kInvalidHandle, error};
        case Resolved::Ok:
            break;
    }
    // A link planted at the end of the chain after it was judged is not followed.
    return opened(
        ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
}

bool fileIdentity(NativeHandle file, FileIdentity& identity) {
    struct stat entry {};
    if (::fstat(fd(file), &entry) != 0) {
        return false;
    }
    identity = {static_cast<std::uint64_t>(entry.st_dev), static_cast<std::uint64_t>(entry.st_ino)};
    return true;
}

int truncateFile(NativeHandle file) {
    struct stat entry {};
    if (::fstat(fd(file), &entry) != 0) {
        return errno;
    }
    if (S_ISREG(entry.st_mode) && ::ftruncate(fd(file), 0) != 0) {
        return errno;
    }
    return 0;
}

int readFile(NativeHandle file, std::span<std::uint8_t> target, std::size_t& count) {
    count = 0;
    while (count < target.size()) {
        const ssize_t got = ::read(fd(file), target.data() + count, target.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    return 0;
}

int writeFile(NativeHandle file, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd(file), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

int closeFile(NativeHandle file) {
    // The descriptor is released even when close reports an error; it is not retried.
    if (::close(fd(file)) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

}  // namespace cynor::platform
