/*
 * Opens a pseudo-terminal pair, readies both ends and runs serveStream on the master side in a
 * thread of its own. The stop signal must be raised before join or the destructor is called, since
 * both wait for that thread.
 */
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

PtyEndpoint::PtyEndpoint(ExchangeHandler& handler, StopSignal& stop)
    : handler_(handler), stop_(stop) {}

PtyEndpoint::~PtyEndpoint() {
    // The thread uses master_ until it ends, so the descriptors may be closed only after the join.
    join();
    closeDescriptor(master_);
    closeDescriptor(slave_);
}

std::string PtyEndpoint::start(Family pollingFamily) {
    std::array<char, kPathCapacity> path{};
    // openpty writes the slave's name into a buffer it assumes is large enough; ptsname_r
    // gives the same name within the bound.
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0 ||
        ::ptsname_r(master_, path.data(), path.size()) != 0 || !makeRaw(slave_) ||
        !setFlags(master_, O_NONBLOCK) || !setFlags(slave_, 0)) {
        // Any step above may have failed, so either descriptor may be open or still -1.
        closeDescriptor(master_);
        closeDescriptor(slave_);
        return {};
    }
    server_ = std::thread([this, pollingFamily] {
        serveStream(master_, StreamSettings{StreamKind::Pty, pollingFamily}, handler_, stop_);
    });
    return std::string(path.data());
}

void PtyEndpoint::join() {
    if (server_.joinable()) server_.join();
}

}  // namespace cynor::sim
