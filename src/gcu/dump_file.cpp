#include "gcu/dump_file.h"

#include <array>

namespace cynor::gcu {
namespace {

constexpr std::size_t kReasonSize = 128;

std::string reasonOf(int error) {
    if (error == 0) {
        return "unknown reason";
    }
    std::array<char, kReasonSize> words{};
    platform::describeSystemError(error, words);
    return words.data();
}

}  // namespace

InputFile::InputFile(const char* path) {
    const platform::OpenedFile opened = platform::openFileForReading(path);
    file_ = opened.handle;
    error_ = opened.error;
}

InputFile::~InputFile() {
    if (isOpen()) {
        platform::closeFile(file_);
    }
}

std::size_t InputFile::read(Bytes target) {
    if (!isOpen() || target.empty()) {
        return 0;
    }
    std::size_t got = 0;
    if (const int error = platform::readFile(file_, target, got); error != 0) {
        failed_ = true;
        error_ = error;
    }
    return got;
}

std::string InputFile::reason() const { return reasonOf(error_); }

OutputFile::OutputFile(const char* path) {
    const platform::OpenedFile opened = platform::openFileForWriting(path);
    file_ = opened.handle;
    error_ = opened.error;
    foreignLink_ = opened.outcome == platform::FileOpen::ForeignLink;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::isFileOf(const InputFile& input) const {
    platform::FileIdentity mine;
    platform::FileIdentity theirs;
    return isOpen() && input.isOpen() && platform::fileIdentity(file_, mine) &&
           platform::fileIdentity(input.file_, theirs) && mine == theirs;
}

bool OutputFile::replace() {
    if (!isOpen()) {
        return false;
    }
    error_ = platform::truncateFile(file_);
    return error_ == 0;
}

bool OutputFile::write(ConstBytes bytes) {
    if (!isOpen()) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    error_ = platform::writeFile(file_, bytes);
    return error_ == 0;
}

bool OutputFile::close() {
    if (!isOpen()) {
        return true;
    }
    const int error = platform::closeFile(file_);
    file_ = platform::kInvalidHandle;
    if (error != 0) {
        error_ = error;
        return false;
    }
    return true;
}

std::string OutputFile::reason() const {
    if (foreignLink_) {
        return "it is a symbolic link of another user in a sticky world-writable folder, and "
               "following it could overwrite a file that user chose";
    }
    return reasonOf(error_);
}

}  // namespace cynor::gcu
