// The tool's exit codes and the failures that are not the library's.
#pragma once

#include <stdexcept>
#include <string>

namespace cynor::cli {

// Exit codes of the cynor program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitLibraryFailure = 1;  // an export failed (cynor::Error)
inline constexpr int kExitUsage = 2;           // bad arguments or option values
inline constexpr int kExitLocalFile = 3;       // a host file could not be read or written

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

}  // namespace cynor::cli
