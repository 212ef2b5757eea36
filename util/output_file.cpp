#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace cynor::util {
namespace {

// The kernel gives up on longer chains with ELOOP; so do we.
constexpr int kMaxLinkHops = 40;
// Names tried for a temporary file before giving up.
constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file
constexpr mode_t kPermissionBits = 07777;

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw OutputFileError(what + " " + quoted(path) + ": " + std::strerror(error));
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool stickyAndWorldWritable(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// Throws when following the link at `link` (described by `linkStat`) is refused by the rule.
void checkLinkMayBeFollowed(const std::filesystem::path& link, const struct stat& linkStat) {
    if (linkStat.st_uid == ::geteuid()) return;
    const std::filesystem::path folder = folderOf(link);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0) fail("cannot examine the folder of", link, errno);
    if (!stickyAndWorldWritable(folderStat)) return;
    throw OutputFileError("refusing to write through " + quoted(link) +
                          ": it is a symbolic link of user " + std::to_string(linkStat.st_uid) +
                          " in the sticky world-writable folder " + quoted(folder) +
                          ", and following it could overwrite a file that link's owner chose");
}

std::filesystem::path readLink(const std::filesystem::path& link) {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) fail("cannot read the symbolic link", link, errno);
    if (static_cast<std::size_t>(length) >= buffer.size())
        fail("cannot follow", link, ENAMETOOLONG);
    const std::filesystem::path target(
        std::string(buffer.data(), static_cast<std::size_t>(length)));
    return target.is_absolute() ? target : folderOf(link) / target;
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4) suffix.push_back(kDigits[bits & 0xF]);
    return suffix;
}

// Creates a new file beside `resolved`; never follows or reuses an existing name.
int createTemporary(const std::filesystem::path& resolved, std::filesystem::path& created) {
    const std::filesystem::path folder = folderOf(resolved);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::filesystem::path name =
            folder / ("." + resolved.filename().string() + "." + randomSuffix() + ".tmp");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              kNewFileMode);
        if (fd >= 0) {
            created = name;
            return fd;
        }
        if (errno != EEXIST) fail("cannot create a temporary file in", folder, errno);
    }
    fail("cannot create a temporary file in", folder, EEXIST);
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        if (n == 0) fail("cannot write", path, EIO);
        done += static_cast<std::size_t>(n);
    }
}

void syncFolder(const std::filesystem::path& file) {
    const std::filesystem::path folder = folderOf(file);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", folder, errno);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
    const int error = errno;
    ::close(fd);
    if (!synced) fail("cannot flush the folder", folder, error);
}

}  // namespace

std::filesystem::path resolveOutputPath(const std::filesystem::path& path) {
    if (path.empty()) throw OutputFileError("an output file needs a name");
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            fail("cannot examine", current, errno);
        }
        if (S_ISDIR(st.st_mode)) fail("cannot write", current, EISDIR);
        if (!S_ISLNK(st.st_mode)) return current;
        checkLinkMayBeFollowed(current, st);
        current = readLink(current);
    }
    fail("cannot follow", path, ELOOP);
}

// ---- WholeFile

WholeFile::WholeFile(const std::filesystem::path& target)
    : target_(target), resolved_(resolveOutputPath(target)) {
    struct stat existing {};
    const bool exists = ::stat(resolved_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        fd_ = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) fail("cannot open", target_, errno);
        return;
    }
    fd_ = createTemporary(resolved_, temporary_);
    if (exists && ::fchmod(fd_, existing.st_mode & kPermissionBits) != 0) {
        const int error = errno;
        discard();
        fail("cannot keep the permissions of", target_, error);
    }
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : target_(std::move(other.target_)),
      resolved_(std::move(other.resolved_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_) {
    other.temporary_.clear();
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void WholeFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw OutputFileError("cannot write " + quoted(target_) + ": already closed");
    writeAll(fd_, bytes, target_);
    size_ += bytes.size();
}

void WholeFile::closeChecked() {
    if (fd_ < 0) throw OutputFileError("cannot close " + quoted(target_) + ": already closed");
    const bool regular = !temporary_.empty();
    if (regular && ::fsync(fd_) != 0) {
        const int error = errno;
        discard();
        fail("cannot flush", target_, error);
    }
    if (::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        discard();
        fail("cannot close", target_, error);
    }
}

void WholeFile::commit() {
    closeChecked();
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        const int error = errno;
        discard();
        fail("cannot replace", target_, error);
    }
    temporary_.clear();
    syncFolder(resolved_);
}

void WholeFile::commitAs(const std::filesystem::path& other) {
    closeChecked();
    if (temporary_.empty()) return;
    const std::filesystem::path destination = folderOf(resolved_) / other.filename();
    if (::rename(temporary_.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        discard();
        fail("cannot write", destination, error);
    }
    temporary_.clear();
    syncFolder(destination);
}

void writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    WholeFile file(target);
    file.write(bytes);
    file.commit();
}

// ---- StreamFile

StreamFile::StreamFile(const std::filesystem::path& path) : path_(path) {
    const std::filesystem::path resolved = resolveOutputPath(path);
    fd_ = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                 kNewFileMode);
    if (fd_ < 0) fail("cannot create", path_, errno);
}

StreamFile::StreamFile(StreamFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

StreamFile::~StreamFile() {
    if (fd_ >= 0) ::close(fd_);
}

void StreamFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw OutputFileError("cannot write " + quoted(path_) + ": already closed");
    writeAll(fd_, bytes, path_);
}

void StreamFile::close() {
    if (fd_ < 0) return;
    if (::close(std::exchange(fd_, -1)) != 0) fail("cannot close", path_, errno);
}

}  // namespace cynor::util
