// Serial ports on POSIX: an exclusive, non-blocking open of the device a COM name maps to,
// raw 8N1 line settings, purge and close. The read and write time-outs are emulated by the
// asynchronous I/O of this layer, so the time-out and event-mask calls have nothing to set.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/last_error.h"
#include "cynor.h"
#include "platform/posix/deadline.h"
#include "platform/posix/serial_names.h"
#include "platform/system_cause.h"

namespace cynor::platform {
namespace {

struct SpeedEntry {
    std::uint32_t bitsPerSecond;
    speed_t code;
};

// The standard speeds this system defines.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

std::optional<speed_t> speedCodeOf(std::uint32_t bitsPerSecond) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.bitsPerSecond == bitsPerSecond) {
            return entry.code;
        }
    }
    return std::nullopt;
}

// Exclusive use: TIOCEXCL keeps other openers out (except root), the advisory lock keeps out
// every program that locks, root included, and every second open by this library. The lock is
// taken first, so a port that another program holds keeps the mode that program gave it.
bool claimExclusively(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    return true;
}

}  // namespace

NativeHandle openSerialPort(std::string_view upperName) {
    const std::optional<int> number = posix::comNumberOf(upperName);
    if (!number) {
        noteCause(CYNOR_E_OPEN_FAILED, "'%.*s' names no serial port (COM1 to COM255)",
                  static_cast<int>(upperName.size()), upperName.data());
        return kInvalidHandle;
    }
    const std::string path = posix::devicePathOf(*number);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        noteSystemCause(CYNOR_E_OPEN_FAILED, errno, "cannot open serial port COM%d (%s)", *number,
                        path.c_str());
        return kInvalidHandle;
    }
    if (!claimExclusively(fd)) {
        noteCause(CYNOR_E_OPEN_FAILED,
                  "serial port COM%d (%s) is in use by another channel or program", *number,
                  path.c_str());
        ::close(fd);
        return kInvalidHandle;
    }
    return posix::fromFd(fd);
}

void applySerialLineSettings(NativeHandle port, std::uint32_t baudRate) {
    const int fd = posix::toFd(port);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (const std::optional<speed_t> speed = speedCodeOf(baudRate)) {
        ::cfsetispeed(&settings, *speed);
        ::cfsetospeed(&settings, *speed);
    }
    ::tcsetattr(fd, TCSANOW, &settings);
}

// The completion rules live in the emulated reads and writes.
void applySerialTimeouts(NativeHandle) {}
void setSerialEventMask(NativeHandle) {}

int purgeSerial(NativeHandle port) {
    return ::tcflush(posix::toFd(port), TCIOFLUSH) == 0 ? 0 : errno;
}

// The exclusive mode belongs to the terminal device, not to this descriptor: it is cleared
// first, so that a port another program still holds open does not stay closed to later openers.
// The advisory lock ends with the descriptor.
bool closeSerial(NativeHandle port) {
    const int fd = posix::toFd(port);
    ::ioctl(fd, TIOCNXCL);
    return ::close(fd) == 0;
}

}  // namespace cynor::platform
