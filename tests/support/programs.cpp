/*
 * Finds programs next to the running executable and starts them with fork and execv, their output
 * going to pipes. The parent gets only the read ends, which it owns from then on.
 */
#include "support/programs.h"

#include <fcntl.h>
#include <unistd.h>

namespace cynor::test {

std::filesystem::path programBesideTests(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

SpawnedProgram spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                            bool captureErrors) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    if (captureErrors && ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    // The argument vector is made before the fork: the child only duplicates and executes.
    std::vector<std::string> copies = arguments;
    std::string path = program;
    // execv needs a null-terminated array of writable strings. The pointers lead into path and
    // copies, so neither may change from here on.
    std::vector<char*> argv{path.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // dup2 copies lack the close-on-exec flag, so they survive execv while the original pipe ends
    // close. A failed execv shows up as exit status 127, not as pid -1.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (captureErrors) ::dup2(err[1], STDERR_FILENO);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent must drop its write ends, or its reads would never reach end of file.
    if (captureErrors) ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        if (captureErrors) ::close(err[0]);
        return {};
    }
    return {pid, out[0], err[0]};
}

}  // namespace cynor::test
