#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app_errors.h"
#include "hex.h"
#include "util/output_file.h"

namespace cynor::cli {
namespace {

constexpr std::size_t kReadChunk = 65536;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

[[noreturn]] void refuse(const std::string& what, const std::string& path, const std::string& why) {
    throw FileError(what + " " + quoted(path) + ": " + why);
}

// Opens a regular file for reading; a directory, device or FIFO is refused before it is read.
int openRegular(const std::string& path, const std::string& what, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) refuse(what, path, std::strerror(errno));
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        refuse(what, path, std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(what, path,
               S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file (a device or FIFO)");
    }
    return fd;
}

}  // namespace

void checkInputFile(const std::string& path, const std::string& what) {
    struct stat st {};
    ::close(openRegular(path, what, st));
}

Bytes readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what) {
    struct stat st {};
    const int fd = openRegular(path, what, st);
    const auto tooLong = [&] {
        ::close(fd);
        refuse(what, path,
               "longer than the " + std::to_string(maxBytes) + " bytes a terminal takes");
    };
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) tooLong();
    Bytes bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kReadChunk);
        const ssize_t n = ::read(fd, bytes.data() + at, kReadChunk);
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            refuse("cannot read " + what, path, std::strerror(error));
        }
        bytes.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
        if (bytes.size() > maxBytes) tooLong();  // it grew while we read it
    }
    ::close(fd);
    return bytes;
}

Bytes fileOrHexInput(const std::string& argument, std::size_t maxBytes, const std::string& what) {
    struct stat st {};
    if (::stat(argument.c_str(), &st) == 0) return readInputFile(argument, maxBytes, what);
    return parseHex(argument);
}

void checkNotTheInput(const std::string& input, const std::string& output) {
    struct stat in {};
    struct stat out {};
    if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        refuse("refusing to write", output,
               "it is the input " + quoted(input) + " itself, which writing would destroy");
    }
}

void writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        util::writeWholeFile(path, bytes);
    } catch (const util::OutputFileError& error) {
        throw FileError(error.what());
    }
}

}  // namespace cynor::cli
