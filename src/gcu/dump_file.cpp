/*
 * Wraps C streams so that the constructor opens a host file and the destructor closes it if it is
 * still open. Opening, reading, writing and closing an output file clear errno first and store its
 * value on failure, which reason() later turns into words.
 */
#include "gcu/dump_file.h"

#include <cerrno>
#include <system_error>

namespace cynor::gcu {
namespace {

// The stream moves whole blocks straight to and from the operating system.
std::FILE* openUnbuffered(const char* path, const char* mode, int& error) {
    errno = 0;
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) {
        error = errno;
        return nullptr;
    }
    // The buffering mode has to be set before any other operation on the stream.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::string reasonOf(int error) {
    if (error == 0) {
        return "unknown reason";
    }
    return std::generic_category().message(error);
}

}  // namespace

InputFile::InputFile(const char* path) { file_ = openUnbuffered(path, "rb", error_); }

InputFile::~InputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::size_t InputFile::read(Bytes target) {
    if (file_ == nullptr || target.empty()) {
        return 0;
    }
    errno = 0;
    const std::size_t got = std::fread(target.data(), 1, target.size(), file_);
    // A short count alone may just be the end of the file; only the stream's error flag marks a
    // failure.
    if (got < target.size() && std::ferror(file_) != 0) {
        failed_ = true;
        error_ = errno;
    }
    return got;
}

std::string InputFile::reason() const { return reasonOf(error_); }

OutputFile::OutputFile(const char* path) { file_ = openUnbuffered(path, "wb", error_); }

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(ConstBytes bytes) {
    if (file_ == nullptr) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    errno = 0;
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (put < bytes.size()) {
        error_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::close() {
    if (file_ == nullptr) {
        return true;
    }
    errno = 0;
    const int closed = std::fclose(file_);
    // The stream is gone even when fclose fails, so the pointer is cleared first and the
    // destructor's close does nothing.
    file_ = nullptr;
    if (closed != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

std::string OutputFile::reason() const { return reasonOf(error_); }

}  // namespace cynor::gcu
