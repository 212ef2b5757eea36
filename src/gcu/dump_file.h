// The host files of the dumps and the text conversions: a binary file read in large blocks and
// a file created for binary writing, both through the standard library's streams with their
// own buffering turned off (the callers move whole blocks). A failure keeps the operating
// system's reason, in words, for the caller's note.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/bytes.h"

namespace cynor::gcu {

// A file opened for binary reading; a name that cannot be opened leaves it closed.
class InputFile {
public:
    explicit InputFile(const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Fills target from the file; fewer bytes only at its end or when a read fails.
    std::size_t read(Bytes target);
    bool failed() const { return failed_; }
    // Why opening or the last read failed.
    std::string reason() const;

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool failed_ = false;
};

// A file created for binary writing, replacing any file of that name.
class OutputFile {
public:
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Writes every byte; false when the file took fewer (a full disk, an I/O error).
    bool write(ConstBytes bytes);
    // Closes the file; false when closing reports an error. Closing twice does nothing.
    bool close();
    // Why creating, the last write or closing failed.
    std::string reason() const;

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

}  // namespace cynor::gcu
