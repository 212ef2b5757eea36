// Runs the built cynor program as a child process: to completion with its output captured, or
// in the background with its output read as it comes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/programs.h"

namespace cynor::clitest {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) {
        const test::SpawnedProgram child = test::spawnProgram(CYNOR_CLI_PROGRAM, arguments);
        pid_ = child.pid;
        out_ = child.out;
        err_ = child.err;
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void signal(int number) const { ::kill(pid_, number); }

    // Reads whatever arrives on stdout and stderr for up to wait.
    void pump(std::chrono::milliseconds wait) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return;
        char buffer[4096];
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n > 0) err.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Reads until the text appears on stderr (from position from on) or the child's output
    // ends; true when it appeared.
    bool waitForStderr(const std::string& text, std::size_t from = 0) {
        for (;;) {
            if (err.find(text, from) != std::string::npos) return true;
            if (ended()) return err.find(text, from) != std::string::npos;
            pump(std::chrono::milliseconds(200));
        }
    }
    bool waitForStdout(const std::string& text) {
        return waitUntil([&] { return out.find(text) != std::string::npos; });
    }
    // Reads until seen() holds or the child's output ends; seen() at the end.
    template <typename Seen>
    bool waitUntil(Seen seen) {
        for (;;) {
            if (seen()) return true;
            if (ended()) return seen();
            pump(std::chrono::milliseconds(200));
        }
    }

    // Reads everything to the end and returns the exit code.
    int finish() {
        while (!outputClosed()) pump(std::chrono::milliseconds(200));
        return wait();
    }

    std::string out;
    std::string err;

private:
    bool outputClosed() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        ::poll(fds, 2, 0);
        const bool outDone = (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN);
        const bool errDone = (fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
        return outDone && errDone;
    }
    bool ended() {
        if (reaped_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            while (!outputClosed()) pump(std::chrono::milliseconds(50));
            return true;
        }
        return false;
    }
    int wait() {
        if (!reaped_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exitCode_;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
};

// Runs the program to its end.
inline Outcome run(const std::vector<std::string>& arguments) {
    Child child(arguments);
    Outcome result;
    result.exitCode = child.finish();
    result.out = child.out;
    result.err = child.err;
    return result;
}

}  // namespace cynor::clitest
