/*
 * Gives channel tests something real to connect to and opens channels to it. Listener and
 * closedLoopbackPort both bind to port 0 and read the kernel's choice back with getsockname; only
 * Listener goes on to listen. Pty creates a terminal pair, makes it raw and maps its path to a COM
 * number, so that openChannel can reach it by that name. Descriptors are held in Stream members,
 * which close them.
 */
#include "support/peers.h"

#include <arpa/inet.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include <vector>

#include "cynor.h"

namespace cynor::test {

Listener::Listener(int backlog) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    ::setsockopt(socket_.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = loopbackAddress(0);
    ::bind(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(socket_.fd(), backlog);
    // The bound address still says port 0 on our side; getsockname overwrites it with the port the
    // kernel picked, in network byte order.
    socklen_t size = sizeof(address);
    ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

// Polling first keeps the blocking accept4 from waiting past timeoutMs.
Stream Listener::accept(int timeoutMs) {
    if (!readableWithin(socket_.fd(), timeoutMs)) {
        return Stream{};
    }
    return Stream(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

// On a time-out connection keeps what it held; otherwise reset closes its old descriptor before
// taking the new one.
int Listener::acceptPeerPort(Stream& connection, int timeoutMs) {
    if (!readableWithin(socket_.fd(), timeoutMs)) {
        return -1;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof(peer);
    connection.reset(
        ::accept4(socket_.fd(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC));
    return connection.valid() ? ntohs(peer.sin_port) : -1;
}

int closedLoopbackPort() {
    Stream probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopbackAddress(0);
    ::bind(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

Pty::Pty(int comNumber) : comNumber_(comNumber) {
    int master = -1;
    int slave = -1;
    std::vector<char> name(256);
    if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
        return;
    }
    master_.reset(master);
    slave_.reset(slave);
    path_ = name.data();
    // Without raw mode the line discipline would echo input, hold it back until a line ends and
    // act on control bytes: 03, which ends a frame, is the default interrupt character.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    mapped_ = CYNORMapSerialPort(comNumber_, path_.c_str()) == CYNOR_OK;
}

// This body runs before the members are destroyed, so both descriptors are still open during the
// call.
Pty::~Pty() {
    if (mapped_) {
        CYNORMapSerialPort(comNumber_, nullptr);
    }
}

int openChannel(const std::string& address, int baudOrPort, int* result) {
    int handle = -1;
    const int code = CYNOROpenChannel(&handle, address.c_str(), baudOrPort);
    if (result != nullptr) {
        *result = code;
    }
    // On failure the result is -1 whatever the export left in handle, so callers can test the
    // return value alone.
    return code == CYNOR_OK ? handle : -1;
}

int openTcp(const Listener& listener, int* result) {
    return openChannel("127.0.0.1", listener.port(), result);
}

}  // namespace cynor::test
