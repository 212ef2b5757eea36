// The bare client's reads and writes, and its exchange.
#include "bare_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "frame/crc.h"

namespace cynor::bench::floor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLengthByte = 9;
constexpr std::size_t kLongLengthLow = 10;
constexpr std::size_t kLongLengthHigh = 11;
constexpr std::size_t kShortOverhead = 13;
constexpr std::size_t kLongOverhead = 15;
constexpr std::size_t kWrap = 256;
constexpr std::uint8_t kEnd = 0x03;
constexpr std::size_t kStatusOffset = 7;

int pollMs(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool endsWithCrc(std::span<const std::uint8_t> bytes, std::size_t length) {
    return bytes[length - 1] == kEnd && crcMatches(bytes.first(length));
}

// Writes every byte, waiting in poll() while the descriptor takes no more.
bool sendAllOn(int fd, std::span<const std::uint8_t> bytes, bool socket) {
    while (!bytes.empty()) {
        const ssize_t sent =
            socket ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                   : ::write(fd, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pollfd watch{fd, POLLOUT, 0};
        if (::poll(&watch, 1, 3000) != 1) {
            return false;
        }
    }
    return true;
}

// What has arrived, or the first bytes to arrive within the time; false on time-out, failure or
// the end of the stream.
bool receiveSomeOn(int fd, std::span<std::uint8_t> into, std::uint32_t timeoutMs,
                   std::size_t& count) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, pollMs(until)) != 1) {
            return false;
        }
        const ssize_t got = ::read(fd, into.data(), into.size());
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
}

}  // namespace

bool wholeReply(std::span<const std::uint8_t> reply, bool gcu) {
    if (reply.size() < kShortOverhead) {
        return false;
    }
    const std::size_t named = reply[kLengthByte];
    if (!gcu) {
        for (std::size_t length = named + kShortOverhead; length <= reply.size(); length += kWrap) {
            if (length == reply.size() && endsWithCrc(reply, length)) {
                return true;
            }
        }
        return false;
    }
    std::size_t length = named + kShortOverhead;
    if (named == 0 && !endsWithCrc(reply, kShortOverhead)) {
        length =
            (reply[kLongLengthLow] | (std::size_t{reply[kLongLengthHigh]} << 8)) + kLongOverhead;
    }
    return length == reply.size() && endsWithCrc(reply, length);
}

bool TcpLine::sendAll(std::span<const std::uint8_t> bytes) { return sendAllOn(fd_, bytes, true); }

bool TcpLine::receiveSome(std::span<std::uint8_t> into, std::uint32_t timeoutMs,
                          std::size_t& count) {
    return receiveSomeOn(fd_, into, timeoutMs, count);
}

bool PtyLine::sendAll(std::span<const std::uint8_t> bytes) { return sendAllOn(fd_, bytes, false); }

bool PtyLine::receiveSome(std::span<std::uint8_t> into, std::uint32_t timeoutMs,
                          std::size_t& count) {
    return receiveSomeOn(fd_, into, timeoutMs, count);
}

template <typename Line>
Outcome runBare(Line& line, Exchange& exchange, std::uint8_t sequence,
                std::span<std::uint8_t> reply, std::uint32_t timeoutMs) {
    Outcome outcome;
    line.purge();
    stamp(exchange.frame, sequence);
    if (!line.sendAll(exchange.frame)) {
        return outcome;
    }
    const std::size_t capacity = std::min(exchange.firstReadMax, reply.size() - 1);
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t received = 0;
    while (!wholeReply(reply.first(received), exchange.gcuReply) && received < capacity) {
        std::size_t more = 0;
        if (!line.receiveSome(reply.subspan(received, capacity - received),
                              static_cast<std::uint32_t>(pollMs(until)), more)) {
            return outcome;
        }
        received += more;
    }
    outcome.received = received;
    outcome.ok = wholeReply(reply.first(received), exchange.gcuReply) &&
                 (exchange.statusZeroSuffices || reply[kStatusOffset] == 0);
    return outcome;
}

template Outcome runBare<TcpLine>(TcpLine&, Exchange&, std::uint8_t, std::span<std::uint8_t>,
                                  std::uint32_t);
template Outcome runBare<PtyLine>(PtyLine&, Exchange&, std::uint8_t, std::span<std::uint8_t>,
                                  std::uint32_t);

}  // namespace cynor::bench::floor
