// Real far ends for channel tests: a TCP listener on 127.0.0.1 and pseudo-terminal pairs
// mapped to COM numbers, plus the three-argument open of a channel to them.
#pragma once

#include <string>

#include "support/streams.h"

namespace cynor::test {

// A TCP listener on 127.0.0.1 with a port of the kernel's choice.
class Listener {
public:
    explicit Listener(int backlog = 16);

    int port() const { return port_; }
    int fd() const { return socket_.fd(); }

    // The next connection, or an invalid Stream when none arrives within timeoutMs.
    Stream accept(int timeoutMs = 2000);
    // Accepts the next connection into connection and returns its peer port, or -1.
    int acceptPeerPort(Stream& connection, int timeoutMs = 2000);

private:
    Stream socket_;
    int port_ = 0;
};

// A loopback port on which nothing listens (bound once, then released).
int closedLoopbackPort();

// A pseudo-terminal pair whose terminal side is mapped to COM<number> while it lives. The test
// keeps its own descriptor of the terminal side open so that the line never hangs up under the
// library; the master side plays the terminal.
class Pty {
public:
    explicit Pty(int comNumber);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ready() const { return mapped_; }
    Stream& master() { return master_; }
    // The test's own descriptor of the terminal side, for looking at its line settings.
    int terminal() const { return slave_.fd(); }
    const std::string& path() const { return path_; }
    std::string comName() const { return "COM" + std::to_string(comNumber_); }
    // The terminal hangs up: the master side goes away.
    void hangUp() { master_.reset(); }

private:
    int comNumber_;
    Stream master_;
    Stream slave_;
    std::string path_;
    bool mapped_ = false;
};

// Opens a channel with CYNOROpenChannel; the handle, or -1 on failure (the code in *result).
int openChannel(const std::string& address, int baudOrPort, int* result = nullptr);
int openTcp(const Listener& listener, int* result = nullptr);

}  // namespace cynor::test
