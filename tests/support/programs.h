// Programs of the build that tests run: they are built next to the test executables.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cynor::test {

// The path of the program name in the folder of the running test executable.
std::filesystem::path programBesideTests(const std::string& name);

// A child process and the read ends of the pipes its stdout and stderr go to (-1 for a stream
// not captured, which the child then shares with the test).
struct SpawnedProgram {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts program with the arguments, its stdout on a pipe, and its stderr too when
// captureErrors; pid -1 when it cannot be started. The caller closes the read ends and waits
// for the child.
SpawnedProgram spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                            bool captureErrors = true);

}  // namespace cynor::test
