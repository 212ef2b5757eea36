/*
 * Wraps a file descriptor as an owned, movable Stream with timed reads, for sockets and terminals
 * alike. readOnce waits for a single piece, and readAtLeast and readReply join pieces until they
 * have enough or one wait yields nothing. The wait therefore applies to each piece, not to the
 * whole read, and a partial result is returned as it is.
 */
#include "support/streams.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame/crc.h"
#include "support/frame_bytes.h"

namespace cynor::test {

// A hang-up or error also makes poll return above 0, so the read that follows gets to see it. A
// negative timeoutMs waits without limit.
bool readableWithin(int fd, int timeoutMs) {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, timeoutMs) > 0;
}

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        // release empties other before reset closes the old descriptor, so exactly one Stream owns
        // the moved one.
        reset(other.release());
    }
    return *this;
}

Stream Stream::connectTcp(std::uint16_t port) {
    Stream stream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in peer = loopbackAddress(port);
    if (stream.valid() &&
        ::connect(stream.fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        stream.reset();
    }
    return stream;
}

Stream Stream::openTerminal(const std::string& path) {
    // O_NOCTTY keeps the opened terminal from becoming the test's controlling terminal.
    return Stream(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

int Stream::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Stream::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

// The kernel may take only part of the bytes, so the loop goes on from done. After false, some of
// them may already have been sent.
bool Stream::write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

Bytes Stream::readOnce(std::chrono::milliseconds wait, bool* eof) {
    if (eof != nullptr) {
        *eof = false;
    }
    if (!readableWithin(fd_, static_cast<int>(wait.count()))) {
        return {};
    }
    Bytes buffer(65600);
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    // An empty result means a time-out when eof is false. Read errors count as the end too: on
    // Linux a pseudo-terminal master fails with an error, not a 0, once its other side is closed.
    if (got <= 0) {
        if (eof != nullptr) {
            *eof = true;
        }
        return {};
    }
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
}

Bytes Stream::readAtLeast(std::size_t count, std::chrono::milliseconds wait) {
    Bytes all;
    while (all.size() < count) {
        const Bytes piece = readOnce(wait);
        if (piece.empty()) {
            break;
        }
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

Bytes Stream::readReply(std::chrono::milliseconds wait) {
    Bytes all;
    // The end byte can also occur inside a frame, so the length and the CRC must agree as well.
    // The check covers everything read so far, so the stream must start at the first byte of a
    // reply.
    while (!(all.size() >= 13 && all.back() == kEndByte && frame::frameCrcMatches(all))) {
        const Bytes piece = readOnce(wait);
        if (piece.empty()) {
            break;
        }
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

}  // namespace cynor::test
