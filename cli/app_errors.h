// The tool's exit codes and the failures that are not the library's.
#pragma once

#include <stdexcept>
#include <string>

namespace cynor::cli {

// Exit codes of the cynor program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitLibraryFailure = 1;  // an export failed (cynor::Error), or stdout
inline constexpr int kExitUsage = 2;           // bad arguments or option values
inline constexpr int kExitLocalFile = 3;       // a host file could not be read or written
inline constexpr int kExitMismatch = 4;        // records that do not fit the terminal's model
inline constexpr int kExitSignalBase = 128;    // + the signal: 130 SIGINT, 143 SIGTERM

// A bad argument value found after parsing (a hex text, a number out of range, a missing
// channel option): exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A host file that cannot be read, written or understood: exits with kExitLocalFile.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard output could not be written (a full disk, a closed pipe): exits with
// kExitLibraryFailure, the message on stderr.
class StdoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command stopped by SIGINT or SIGTERM: exits with 128 + the signal. The message says what
// was kept.
class Interrupted : public std::runtime_error {
public:
    Interrupted(int signal, const std::string& what, std::string partial = "")
        : std::runtime_error(what), signal_(signal), partial_(std::move(partial)) {}
    int signal() const { return signal_; }
    // The file that kept what arrived before the signal, if any.
    const std::string& partial() const { return partial_; }

private:
    int signal_;
    std::string partial_;
};

}  // namespace cynor::cli
