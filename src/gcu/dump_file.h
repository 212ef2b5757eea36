// The host files of the dumps and the text conversions: a binary file read in large blocks and
// a file opened for writing, both straight through the operating system (the callers move whole
// blocks). An output path that is a link another user planted in a sticky world-writable folder
// is refused, and an output is opened without being emptied, so that a conversion can see that
// it names its own input before anything is lost. A failure keeps the reason, in words, for the
// caller's note.
#pragma once

#include <cstddef>
#include <string>

#include "common/bytes.h"
#include "platform/platform.h"

namespace cynor::gcu {

// A file opened for binary reading; a name that cannot be opened leaves it closed.
class InputFile {
public:
    explicit InputFile(const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return file_ != platform::kInvalidHandle; }
    // Fills target from the file; fewer bytes only at its end or when a read fails.
    std::size_t read(Bytes target);
    bool failed() const { return failed_; }
    // Why opening or the last read failed.
    std::string reason() const;

private:
    friend class OutputFile;
    platform::NativeHandle file_ = platform::kInvalidHandle;
    int error_ = 0;
    bool failed_ = false;
};

// A file opened for binary writing and emptied by replace(): the file of that name is
// replaced, written in place.
class OutputFile {
public:
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_ != platform::kInvalidHandle; }
    // True when this is the very file input reads, through whatever path or link.
    bool isFileOf(const InputFile& input) const;
    // Empties the file; false when that fails.
    bool replace();
    // Writes every byte; false when the file took fewer (a full disk, an I/O error).
    bool write(ConstBytes bytes);
    // Closes the file; false when closing reports an error. Closing twice does nothing.
    bool close();
    // Why opening, emptying, the last write or closing failed.
    std::string reason() const;

private:
    platform::NativeHandle file_ = platform::kInvalidHandle;
    int error_ = 0;
    bool foreignLink_ = false;
};

}  // namespace cynor::gcu
