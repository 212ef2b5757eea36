// The cynor-sim program run as a child process by the tests: its stdout and stderr line by
// line, its endpoint lines, a stop by signal and its exit status.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"
#include "support/temp_folder.h"

namespace cynor::test {

inline std::filesystem::path programPath() { return programBesideTests("cynor-sim"); }

class Program {
public:
    explicit Program(const std::vector<std::string>& arguments) {
        const test::SpawnedProgram child = test::spawnProgram(programPath().string(), arguments);
        pid_ = child.pid;
        if (pid_ < 0) return;
        output_ = ::fdopen(child.out, "r");
        errors_ = ::fdopen(child.err, "r");
    }

    ~Program() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_) std::fclose(output_);
        if (errors_) std::fclose(errors_);
    }

    // The next line the program printed on stdout, without its newline; empty at the end.
    std::string line() { return lineOf(output_); }
    // The next line on stderr.
    std::string errorLine() { return lineOf(errors_); }
    // Everything the program prints on stdout until it closes it.
    std::string allOutput() {
        std::string text;
        char buffer[512];
        while (output_ && std::fgets(buffer, sizeof buffer, output_)) text += buffer;
        return text;
    }

    // The port of the next "tcp ADDR PORT" line; 0 when the next line is another.
    std::uint16_t tcpPort() {
        std::istringstream tcp(line());
        std::string kind, address;
        int port = 0;
        tcp >> kind >> address >> port;
        return kind == "tcp" ? static_cast<std::uint16_t>(port) : 0;
    }

    pid_t pid() const { return pid_; }

    // Sends the signal and returns the exit status, or -1 when it did not exit normally.
    int stopWith(int signal) {
        ::kill(pid_, signal);
        return exitStatus();
    }

    int exitStatus() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::string lineOf(std::FILE* stream) {
        char buffer[512];
        if (!stream || !std::fgets(buffer, sizeof buffer, stream)) return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* output_ = nullptr;
    std::FILE* errors_ = nullptr;
};

}  // namespace cynor::test
