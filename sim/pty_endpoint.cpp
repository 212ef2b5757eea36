#include "pty_endpoint.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace cynor::sim {
namespace {

constexpr std::size_t kPathCapacity = 256;

// Setting the descriptor to -1 makes a second call harmless, as when the destructor follows a
// failed start.
void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool setFlags(int fd, int statusFlags) {
    const int current = ::fcntl(fd, F_GETFL);
    return current >= 0 && ::fcntl(fd, F_SETFL, current | statusFlags) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

bool makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

std::string openServedPty(StreamSet& streams, Family pollingFamily) {
    int master = -1;
    int slave = -1;
    std::array<char, kPathCapacity> path{};
    // openpty writes the slave's name into a buffer it assumes is large enough; ptsname_r
    // gives the same name within the bound.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
        ::ptsname_r(master, path.data(), path.size()) != 0 || !makeRaw(slave) ||
        !setFlags(master, O_NONBLOCK) || !setFlags(slave, 0)) {
        closeDescriptor(master);
        closeDescriptor(slave);
        return {};
    }
    const StreamSettings settings{
        .kind = StreamKind::Pty, .pollingFamily = pollingFamily, .slave = slave};
    if (!streams.start(master, settings)) return {};
    return std::string(path.data());
}

}  // namespace cynor::sim
