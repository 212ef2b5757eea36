#include "floor_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "frame/crc.h"

namespace cynor::bench::floor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kStart = 0x19;
constexpr std::uint8_t kEnd = 0x03;
// Two CRC bytes and the end byte; the CRC covers everything before them.
constexpr std::size_t kTrailer = 3;
constexpr std::size_t kLongFormFrom = 256;
// The size of a frame with a command and no payload: 10 bytes up to the command, then the trailer.
constexpr std::size_t kMinReply = 13;
constexpr std::size_t kStatusOffset = 7;

// The channel's pacing: 10 ms after a start that pends and before fetching a completed read's
// result (and a serial write's); a serial read takes at most 280 bytes and completes 50 ms
// after its last byte, or after 1000 ms + 50 ms per byte asked for.
constexpr std::uint32_t kPendingPauseMs = 10;
constexpr std::uint32_t kFetchPauseMs = 10;
constexpr std::size_t kLongestSerialRead = 280;
constexpr auto kSerialInterval = std::chrono::milliseconds(50);
constexpr auto kSerialTotal = std::chrono::milliseconds(1000);
constexpr auto kSerialPerByte = std::chrono::milliseconds(50);
constexpr auto kSerialWriteTotal = std::chrono::milliseconds(1000);
constexpr int kZeroByteRetries = 3;
constexpr std::uint32_t kZeroByteRetryPauseMs = 100;
constexpr std::uint32_t kFollowUpPauseMs = 300;
constexpr std::uint32_t kPurgePauseMs = 10;

// Rounds up so that poll() does not wake just before the deadline and spin: 0.3 ms left gives 1. A
// deadline already past gives 0, because a negative timeout would make poll() wait without limit.
int pollMs(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

void putLe16(std::vector<std::uint8_t>& frame, std::size_t value) {
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
    frame.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Resetting the descriptor to -1 makes a second call harmless, so a line closed by hand can still
// be destroyed.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}

}  // namespace

void pauseMs(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // An interrupted nanosleep() stores the time still to go in left, so the loop resumes the
    // pause instead of restarting or shortening it.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::vector<std::uint8_t> nodeFrame(std::uint8_t type, std::uint8_t node, std::uint8_t command,
                                    std::span<const std::uint8_t> payload) {
    // The length counts the command byte as well: 4 payload bytes give 5, sent after its
    // complement 0xFA, in a frame of 17 bytes. A payload of 254 bytes gives 255, the most this
    // single byte can hold.
    const auto length = static_cast<std::uint8_t>((payload.size() + 1) & 0xFF);
    std::vector<std::uint8_t> frame;
    frame.reserve(13 + payload.size());
    for (const std::uint8_t byte :
         {kStart, std::uint8_t{0}, node, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}, type,
          static_cast<std::uint8_t>(~length), length, command}) {
        frame.push_back(byte);
    }
    for (const std::uint8_t byte : payload) {
        frame.push_back(byte);
    }
    for (const std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{0}, kEnd}) {
        frame.push_back(byte);
    }
    return frame;
}

std::vector<std::uint8_t> gcuFrame(std::uint8_t type, std::uint16_t unit, bool withCommand,
                                   std::uint8_t command, std::span<const std::uint8_t> payload) {
    // The command counts towards the body only when it is sent; without withCommand the command
    // argument is ignored.
    const std::size_t body = payload.size() + (withCommand ? 1 : 0);
    std::vector<std::uint8_t> frame;
    frame.reserve(15 + body);
    for (const std::uint8_t byte :
         {kStart, std::uint8_t{0}, static_cast<std::uint8_t>(unit & 0xFF),
          static_cast<std::uint8_t>(unit >> 8), std::uint8_t{0}, std::uint8_t{0}, type}) {
        frame.push_back(byte);
    }
    // The choice is made on the size the short form would have: a body of 243 bytes makes 255 and
    // stays short, 244 makes 256 and goes long.
    const bool longForm = 7 + 2 + body + kTrailer >= kLongFormFrom;
    const auto low = static_cast<std::uint8_t>(body & 0xFF);
    const auto high = static_cast<std::uint8_t>((body >> 8) & 0xFF);
    if (longForm) {
        // The long form checks both length bytes at once. A body of 300 is 0x012C, so the check
        // byte is the complement of 0x2C ^ 0x01, 0xD2, followed by 0x00, 0x2C, 0x01.
        frame.push_back(static_cast<std::uint8_t>(~(low ^ high)));
        frame.push_back(0x00);
        putLe16(frame, body);
    } else {
        frame.push_back(static_cast<std::uint8_t>(~low));
        frame.push_back(low);
    }
    if (withCommand) {
        frame.push_back(command);
    }
    for (const std::uint8_t byte : payload) {
        frame.push_back(byte);
    }
    for (const std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{0}, kEnd}) {
        frame.push_back(byte);
    }
    return frame;
}

void stamp(std::vector<std::uint8_t>& frame, std::uint8_t sequence) {
    // The sequence goes in before the CRC is computed, as the CRC covers it. In a 13-byte frame
    // the CRC is taken over bytes 0 to 9 and stored low byte first in 10 and 11; the end byte
    // stays as built.
    frame[1] = sequence;
    const std::size_t checked = frame.size() - kTrailer;
    const std::uint16_t crc = frame::computeFrameCrc(std::span(frame).first(checked));
    frame[checked] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[checked + 1] = static_cast<std::uint8_t>(crc >> 8);
}

bool crcMatches(std::span<const std::uint8_t> reply) {
    // Without this check the unsigned subtraction below would wrap on a reply shorter than the
    // trailer. False also means "not complete yet" to run(), which then reads on.
    if (reply.size() < kTrailer) {
        return false;
    }
    const std::size_t checked = reply.size() - kTrailer;
    const std::uint16_t crc = frame::computeFrameCrc(reply.first(checked));
    return reply[checked] == (crc & 0xFF) && reply[checked + 1] == (crc >> 8);
}

// ---- TCP ----------------------------------------------------------------------------------------

TcpLine& TcpLine::operator=(TcpLine&& other) noexcept {
    // Assigning a line to itself must not close its own descriptor. Otherwise the old descriptor
    // is closed and the other line gives up its own, so that just one of them closes it.
    if (this != &other) {
        closeFd(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TcpLine::~TcpLine() { closeFd(fd_); }

void TcpLine::close() {
    // The shutdown ends the connection in both directions even if another descriptor still refers
    // to the socket. The destructor only closes the descriptor.
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
    closeFd(fd_);
}

TcpLine TcpLine::connect(std::uint16_t port, std::uint32_t timeoutMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return TcpLine{};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // On a non-blocking socket EINPROGRESS means the connect is still under way; other errors
        // are final.
        if (errno != EINPROGRESS) {
            closeFd(fd);
            return TcpLine{};
        }
        pollfd watch{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A socket turns writable when the connect fails too, so SO_ERROR decides the result. A
        // poll() that times out or is interrupted counts as a failure.
        if (::poll(&watch, 1, static_cast<int>(timeoutMs)) != 1 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            closeFd(fd);
            return TcpLine{};
        }
    }
    return TcpLine{fd};
}

void TcpLine::purge() {
    std::array<std::uint8_t, 4096> scratch;
    // Ends when nothing is waiting, when the peer has closed, or on an error; the three are not
    // told apart here.
    while (::recv(fd_, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
    }
}

// A send that does not go out at once pends (10 ms) and goes on when the socket takes more.
bool TcpLine::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE. After a partial send the span shrinks to the rest, which is tried again without
        // a pause.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pauseMs(kPendingPauseMs);
        pollfd watch{fd_, POLLOUT, 0};
        // The 3000 ms bound each wait for room, not the write as a whole.
        if (::poll(&watch, 1, 3000) != 1) {
            return false;
        }
    }
    return true;
}

// What is there at once, or what arrives first after a pending pause; then the fetch pause.
bool TcpLine::read(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count) {
    ssize_t got = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EAGAIN) {
        pauseMs(kPendingPauseMs);
        // The timeout starts after the pending pause, and each poll() gets only what is left of
        // it, so repeated wakeups do not extend it.
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd watch{fd_, POLLIN, 0};
            const int ready = ::poll(&watch, 1, pollMs(until));
            if (ready == 0) {
                return false;
            }
            got = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
            // EAGAIN here means that poll() woke without data, and the wait goes on. A result of
            // 0, the peer having closed, ends the loop and is returned as success with a count of
            // 0.
            if (got >= 0 || errno != EAGAIN) {
                break;
            }
        }
    }
    if (got < 0) {
        return false;
    }
    pauseMs(kFetchPauseMs);
    count = static_cast<std::size_t>(got);
    return true;
}

// ---- Pseudo-terminal --------------------------------------------------------------------------

PtyLine& PtyLine::operator=(PtyLine&& other) noexcept {
    if (this != &other) {
        closeFd(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

PtyLine::~PtyLine() { closeFd(fd_); }

PtyLine PtyLine::open(const std::string& path) {
    PtyLine line;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    line.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd_ < 0) {
        return line;
    }
    termios settings{};
    if (::tcgetattr(line.fd_, &settings) == 0) {
        ::cfmakeraw(&settings);
        // Raw mode stops echo, line editing and byte translation, which would alter binary frames.
        // With VMIN and VTIME both 0, a read returns at once with whatever is there.
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(line.fd_, TCSANOW, &settings);
    }
    return line;
}

// Drops unsent output as well as unread input.
void PtyLine::purge() { ::tcflush(fd_, TCIOFLUSH); }

// A write that does not go out at once pends (10 ms) and goes on within 1000 ms; the fetch pause
// follows either way.
bool PtyLine::write(std::span<const std::uint8_t> bytes) {
    const auto started = Clock::now();
    ssize_t sent = ::write(fd_, bytes.data(), bytes.size());
    std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (done < bytes.size()) {
        pauseMs(kPendingPauseMs);
        // Counted from before the first write, so the pending pause uses up part of the 1000 ms.
        const auto until = started + kSerialWriteTotal;
        while (done < bytes.size()) {
            pollfd watch{fd_, POLLOUT, 0};
            if (::poll(&watch, 1, pollMs(until)) != 1) {
                break;
            }
            sent = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno != EAGAIN) {
                break;
            }
        }
    }
    pauseMs(kFetchPauseMs);
    return done == bytes.size();
}

// One serial read under the port's time-outs: it takes what already waits at its start; when
// that is not every byte it asks for, it pends (10 ms) and completes once the bytes asked for
// arrived, 50 ms after the latest byte (bytes found at the start count from the start), or after
// the total time; then the fetch pause. A read that brings nothing is tried three more times,
// 100 ms apart.
bool PtyLine::read(std::span<std::uint8_t> into, std::uint32_t timeoutMs, std::size_t& count) {
    const std::size_t wanted = std::min(into.size(), kLongestSerialRead);
    for (int attempt = 0; attempt <= kZeroByteRetries; ++attempt) {
        if (attempt > 0) {
            pauseMs(kZeroByteRetryPauseMs);
        }
        const auto started = Clock::now();
        std::size_t got = 0;
        Clock::time_point lastByte = started;
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd_, into.data(), wanted);
            got = n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (got < wanted) {
            pauseMs(kPendingPauseMs);
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto total = started + kSerialTotal + kSerialPerByte * static_cast<long>(wanted);
        for (;;) {
            if (got == wanted) {
                break;
            }
            const auto completion = got > 0 ? std::min(total, lastByte + kSerialInterval) : total;
            const auto now = Clock::now();
            if (now >= completion) {
                break;
            }
            if (now >= deadline) {
                return false;
            }
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, pollMs(std::min(completion, deadline))) > 0 &&
                (watch.revents & POLLIN) != 0) {
                const ssize_t n = ::read(fd_, into.data() + got, wanted - got);
                if (n > 0) {
                    got += static_cast<std::size_t>(n);
                    lastByte = Clock::now();
                }
            }
        }
        pauseMs(kFetchPauseMs);
        if (got > 0) {
            count = got;
            return true;
        }
    }
    return false;
}

// ---- Exchanges --------------------------------------------------------------------------------

template <typename Line>
Outcome run(Line& line, Exchange& exchange, std::uint8_t sequence, std::span<std::uint8_t> reply,
            std::uint32_t timeoutMs) {
    Outcome outcome;
    // Bytes left from an earlier exchange would otherwise be taken for the start of this reply.
    line.purge();
    pauseMs(kPurgePauseMs);
    stamp(exchange.frame, sequence);
    if (!line.write(exchange.frame)) {
        return outcome;
    }
    pauseMs(exchange.pauseAfterWriteMs);
    // One byte of the buffer stays unused, so reply must not be empty: 277 bytes allow a first
    // read of 276.
    const std::size_t capacity = std::min(exchange.firstReadMax, reply.size() - 1);
    std::size_t received = 0;
    if (!line.read(reply.first(capacity), timeoutMs, received)) {
        return outcome;
    }
    if (exchange.completion == Completion::Crc) {
        // All further reads share this allowance. With a capacity of 276, no set allowance and 100
        // bytes received, 176 remain, and each read takes its count off.
        std::size_t room =
            exchange.furtherAllowance != 0 ? exchange.furtherAllowance : capacity - received;
        room = std::min(room, reply.size() - 1 - received);
        int further = 0;
        bool matched = crcMatches(reply.first(received));
        while (!matched && further < exchange.maxFurtherReads && room > 0) {
            pauseMs(exchange.gatherDelayMs);
            ++further;
            std::size_t more = 0;
            if (!line.read(reply.subspan(received, room), timeoutMs, more)) {
                break;
            }
            received += more;
            room -= more;
            matched = crcMatches(reply.first(received));
        }
        // This applies to statusZeroSuffices exchanges too: that flag waives the length and end
        // byte checks below, not the CRC.
        if (!matched) {
            return outcome;
        }
    } else if (received == 0 || reply[received - 1] != kEnd) {
        pauseMs(kFollowUpPauseMs);
        // A first read that filled the capacity leaves 0 here when no maximum is set, and the
        // follow-up is skipped. A follow-up that fails is not an error in itself; the checks below
        // judge what arrived.
        const std::size_t followUp =
            exchange.followUpMax != 0 ? exchange.followUpMax : capacity - received;
        std::size_t more = 0;
        if (followUp > 0 &&
            line.read(reply.subspan(received, std::min(followUp, reply.size() - 1 - received)),
                      timeoutMs, more)) {
            received += more;
        }
    }
    // Set before the reply is judged, so a complete reply with a nonzero status still reports its
    // size.
    outcome.received = received;
    if (exchange.statusZeroSuffices && received > kStatusOffset && reply[kStatusOffset] == 0) {
        outcome.ok = true;
        return outcome;
    }
    // The length check must come first, as it keeps both index accesses inside the received bytes.
    outcome.ok = received >= kMinReply && reply[received - 1] == kEnd && reply[kStatusOffset] == 0;
    return outcome;
}

// The template body is visible only in this source file, so each line type needs its instantiation
// here; a new one would fail to link without it.
template Outcome run<TcpLine>(TcpLine&, Exchange&, std::uint8_t, std::span<std::uint8_t>,
                              std::uint32_t);
template Outcome run<PtyLine>(PtyLine&, Exchange&, std::uint8_t, std::span<std::uint8_t>,
                              std::uint32_t);

}  // namespace cynor::bench::floor
