// Real peers for channel tests: loopback TCP listeners and pseudo-terminal pairs mapped to COM
// numbers, plus small timing and polling helpers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cynor.h"

namespace channel_test {

using Clock = std::chrono::steady_clock;

inline long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// True when fd becomes readable within timeoutMs.
inline bool readableWithin(int fd, int timeoutMs) {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, timeoutMs) > 0;
}

// Reads until count bytes arrived or timeoutMs passed without a byte.
inline std::vector<std::uint8_t> readBytes(int fd, std::size_t count, int timeoutMs = 2000) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(count);
    while (bytes.size() < count && readableWithin(fd, timeoutMs)) {
        const ssize_t got = ::read(fd, chunk.data(), count - bytes.size());
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

inline bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

inline std::vector<std::uint8_t> textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A TCP listener on 127.0.0.1 with a port of the kernel's choice.
class Listener {
public:
    explicit Listener(int backlog = 16) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address = loopback(0);
        ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd_.get(), backlog);
        socklen_t size = sizeof(address);
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int port() const { return port_; }
    int fd() const { return fd_.get(); }

    // The next connection, or an invalid Fd when none arrives within timeoutMs.
    Fd accept(int timeoutMs = 2000) {
        if (!readableWithin(fd_.get(), timeoutMs)) {
            return Fd{};
        }
        return Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
    // The peer port of the next connection (or -1), accepting it.
    int acceptPeerPort(Fd& connection, int timeoutMs = 2000) {
        if (!readableWithin(fd_.get(), timeoutMs)) {
            return -1;
        }
        sockaddr_in peer{};
        socklen_t size = sizeof(peer);
        connection.reset(
            ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC));
        return connection.valid() ? ntohs(peer.sin_port) : -1;
    }

private:
    Fd fd_;
    int port_ = 0;
};

// A loopback port on which nothing listens (bound once, then released).
inline int closedLoopbackPort() {
    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Listener::loopback(0);
    ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A pseudo-terminal pair whose terminal side is mapped to COM<number>. The test keeps its own
// descriptor of the terminal side open so that the line never hangs up under the library.
class Pty {
public:
    explicit Pty(int comNumber) : comNumber_(comNumber) {
        int master = -1;
        int slave = -1;
        std::vector<char> name(256);
        if (::openpty(&master, &slave, name.data(), nullptr, nullptr) == 0) {
            master_.reset(master);
            slave_.reset(slave);
            path_ = name.data();
            termios raw{};
            ::tcgetattr(master, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(master, TCSANOW, &raw);
            mapped_ = CYNORMapSerialPort(comNumber_, path_.c_str()) == CYNOR_OK;
        }
    }
    ~Pty() {
        if (mapped_) {
            CYNORMapSerialPort(comNumber_, nullptr);
        }
    }

    bool ready() const { return mapped_; }
    int master() const { return master_.get(); }
    // The test's own descriptor of the terminal side, for looking at its line settings.
    int terminal() const { return slave_.get(); }
    const std::string& path() const { return path_; }
    std::string comName() const { return "COM" + std::to_string(comNumber_); }
    // The terminal hangs up: the master side goes away.
    void hangUp() { master_.reset(); }

private:
    int comNumber_;
    Fd master_;
    Fd slave_;
    std::string path_;
    bool mapped_ = false;
};

// Opens a channel with the three-argument export; -1 on failure.
inline int openChannel(const std::string& address, int baudOrPort, int* result = nullptr) {
    int handle = -1;
    const int code = CYNOROpenChannel(&handle, address.c_str(), baudOrPort);
    if (result != nullptr) {
        *result = code;
    }
    return code == CYNOR_OK ? handle : -1;
}

inline int openTcp(const Listener& listener, int* result = nullptr) {
    return openChannel("127.0.0.1", listener.port(), result);
}

}  // namespace channel_test
