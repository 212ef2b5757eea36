// Opening serial and TCP channels: name rules, exclusive ports, connection outcomes, binding
// and the close probe, against real pseudo-terminals and loopback listeners.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "support/peers.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

constexpr long long kCloseProbeMs = 1000;

int openEx2(int* handle, const std::string& address, int port, int mode, const char* localAddress,
            int localPort, unsigned timeoutMs) {
    return vqOpenChannelEX2(handle, address.c_str(), port, mode, localAddress, localPort,
                            timeoutMs);
}

TEST(ChannelSerialOpen, NameIsUpperCasedBeforeUse) {
    Pty pty(3);
    ASSERT_TRUE(pty.ready());
    int handle = 0;
    ASSERT_EQ(qelOpenChannel(&handle, "com3", 9600), CYNOR_OK);
    // The same port under its upper-case name is already in use.
    int second = 0;
    EXPECT_EQ(vqOpenChannel(&second, "COM3", 9600), CYNOR_E_OPEN_FAILED);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelSerialOpen, PortTenAndAboveOpen) {
    Pty pty(10);
    ASSERT_TRUE(pty.ready());
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "COM10", 115200), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelSerialOpen, NamesThatAreRefused) {
    Pty pty(1);
    ASSERT_TRUE(pty.ready());
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"COM", CYNOR_E_STATUS1_OR_BAD_NAME},
        {"COMX", CYNOR_E_STATUS1_OR_BAD_NAME},
        {"computer", CYNOR_E_STATUS1_OR_BAD_NAME},
        {"COM1234567890123", CYNOR_E_STATUS1_OR_BAD_NAME},  // 16 characters
        {"COM1X", CYNOR_E_OPEN_FAILED},                     // passes the digit test only
        {"COM0", CYNOR_E_OPEN_FAILED},
        {"COM01", CYNOR_E_OPEN_FAILED},
        {"COM256", CYNOR_E_OPEN_FAILED},
        {"COM123456789012", CYNOR_E_OPEN_FAILED},                // 15 characters
        {"192.168.100.100.100.1", CYNOR_E_STATUS1_OR_BAD_NAME},  // 21 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int handle = -7;
        EXPECT_EQ(CYNOROpenChannel(&handle, c.name, 9600), c.result);
        EXPECT_EQ(handle, -7);
    }
}

TEST(ChannelSerialOpen, NullArgumentsAreRefused) {
    int handle = -7;
    EXPECT_EQ(CYNOROpenChannel(&handle, nullptr, 9600), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNOROpenChannel(nullptr, "COM1", 9600), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(handle, -7);
}

TEST(ChannelSerialOpen, PortLockedByAnotherProgramIsRefused) {
    Pty pty(2);
    ASSERT_TRUE(pty.ready());
    Stream other(::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other.valid());
    ASSERT_EQ(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);
    int handle = 0;
    EXPECT_EQ(CYNOROpenChannel(&handle, "COM2", 9600), CYNOR_E_OPEN_FAILED);
    // The refused open leaves the other program's port as it was.
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    other.reset();
    ASSERT_EQ(CYNOROpenChannel(&handle, "COM2", 9600), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelSerialOpen, OpenPortIsLockedAgainstOtherPrograms) {
    Pty pty(2);
    ASSERT_TRUE(pty.ready());
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "COM2", 9600), CYNOR_OK);
    Stream other(::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (other.valid()) {  // root passes TIOCEXCL; the advisory lock still holds
        EXPECT_NE(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

// Exclusive use ends with the channel: another program that still holds the port open must not
// leave it closed to every later opener.
TEST(ChannelSerialOpen, ClosedPortIsNoLongerExclusive) {
    Pty pty(2);
    ASSERT_TRUE(pty.ready());
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "COM2", 9600), CYNOR_OK);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(pty.terminal(), TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    ASSERT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    ASSERT_EQ(::ioctl(pty.terminal(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST(ChannelSerialOpen, UnsupportedSpeedStillOpensAndTakesThePause) {
    Pty pty(4);
    ASSERT_TRUE(pty.ready());
    for (const int speed : {12345, 0, -1, 9600}) {
        SCOPED_TRACE(speed);
        int handle = 0;
        const auto start = Clock::now();
        ASSERT_EQ(CYNOROpenChannel(&handle, "COM4", speed), CYNOR_OK);
        EXPECT_GE(millisecondsSince(start), 100);
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    }
}

TEST(ChannelSerialOpen, SetsRaw8N1AtAStandardSpeedAndKeepsItForOthers) {
    Pty pty(5);
    ASSERT_TRUE(pty.ready());
    for (const int speed : {115200, 12345}) {
        SCOPED_TRACE(speed);
        int handle = 0;
        ASSERT_EQ(CYNOROpenChannel(&handle, "COM5", speed), CYNOR_OK);
        termios settings{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &settings), 0);
        EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B115200));
        EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    }
}

TEST(ChannelSerialMap, RefusesNumbersOutOfRangeAndOverlongPaths) {
    EXPECT_EQ(CYNORMapSerialPort(0, "/dev/null"), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNORMapSerialPort(256, "/dev/null"), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNORMapSerialPort(-1, nullptr), CYNOR_E_STATUS1_OR_BAD_NAME);
    const std::string longest(4095, 'a');
    const std::string tooLong(4096, 'a');
    EXPECT_EQ(CYNORMapSerialPort(255, tooLong.c_str()), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNORMapSerialPort(255, longest.c_str()), CYNOR_OK);
    EXPECT_EQ(CYNORMapSerialPort(255, ""), CYNOR_OK);
    EXPECT_EQ(CYNORMapSerialPort(1, nullptr), CYNOR_OK);
}

// Without its mapping COM200 names /dev/ttyS199, which does not exist here.
TEST(ChannelSerialMap, RemovedMappingFallsBackToTheDefaultDevice) {
    Pty pty(200);
    ASSERT_TRUE(pty.ready());
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "COM200", 9600), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    ASSERT_EQ(CYNORMapSerialPort(200, nullptr), CYNOR_OK);
    if (::access("/dev/ttyS199", F_OK) != 0) {
        EXPECT_EQ(CYNOROpenChannel(&handle, "COM200", 9600), CYNOR_E_OPEN_FAILED);
    }
}

TEST(ChannelTcpOpen, ConnectsToADottedAddress) {
    Listener listener;
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "127.0.0.1", listener.port()), CYNOR_OK);
    EXPECT_EQ(handle, 257);
    EXPECT_TRUE(listener.accept().valid());
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelTcpOpen, OnlyTheLow16BitsOfThePortCount) {
    Listener listener;
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "127.0.0.1", 0x10000 + listener.port()), CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelTcpOpen, RefusedConnectionFails) {
    int handle = -7;
    EXPECT_EQ(CYNOROpenChannel(&handle, "127.0.0.1", closedLoopbackPort()), CYNOR_E_IO_FAILED);
    EXPECT_EQ(handle, -7);
}

// Anything but four dotted decimal parts is refused before any connection attempt.
TEST(ChannelTcpOpen, AddressesThatAreNotDottedIpv4MakeNoConnection) {
    Listener listener;
    for (const char* address : {"localhost", "127.1", "127.0.0.1.1", "127.0.0.256", "0x7f.0.0.1",
                                "127.0.0.1 ", "", "1..2.3", "127.0.0.01", "127.000.0.1"}) {
        SCOPED_TRACE(address);
        int handle = -7;
        EXPECT_EQ(CYNOROpenChannel(&handle, address, listener.port()), CYNOR_E_IO_FAILED);
        EXPECT_EQ(handle, -7);
    }
    EXPECT_FALSE(listener.accept(200).valid());
}

// A listener that never accepts and whose queue is full leaves further connects pending.
TEST(ChannelTcpOpen, ConnectionThatNeverCompletesTimesOut) {
    Listener listener(0);
    std::vector<Stream> fillers;
    bool pending = false;
    for (int i = 0; i < 8 && !pending; ++i) {
        Stream filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address = loopbackAddress(static_cast<std::uint16_t>(listener.port()));
        ::connect(filler.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        pollfd watch{filler.fd(), POLLOUT, 0};
        pending = ::poll(&watch, 1, 300) == 0;
        fillers.push_back(std::move(filler));
    }
    ASSERT_TRUE(pending);
    int handle = -7;
    const auto start = Clock::now();
    EXPECT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 1, nullptr, 0, 300), CYNOR_E_TIMEOUT);
    EXPECT_GE(millisecondsSince(start), 300);
    EXPECT_EQ(handle, -7);
}

TEST(ChannelTcpOpen, BindsToTheLocalPortWhenItIsAbove128) {
    Listener listener;
    const int localPort = closedLoopbackPort();
    int handle = 0;
    ASSERT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 1, "127.0.0.1", localPort, 2000),
              CYNOR_OK);
    Stream peer;
    EXPECT_EQ(listener.acceptPeerPort(peer), localPort);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST(ChannelTcpOpen, LocalPort128AndBelowBindsNothing) {
    Listener listener;
    int handle = 0;
    ASSERT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 1, "not an address", 128, 2000),
              CYNOR_OK);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

// 192.0.2.1 is no address of this machine: the bind fails and nothing is sent.
TEST(ChannelTcpOpen, LocalAddressThatCannotBeBoundFails) {
    Listener listener;
    for (const char* local : {"192.0.2.1", "localhost", "127.0.0.1.2.3.4.5.6.7.8.9"}) {
        SCOPED_TRACE(local);
        int handle = -7;
        EXPECT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 1, local, 129, 2000),
                  CYNOR_E_BIND_FAILED);
        EXPECT_EQ(handle, -7);
    }
    int handle = -7;
    EXPECT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 1, nullptr, 129, 2000),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_FALSE(listener.accept(200).valid());
}

TEST(ChannelTcpOpen, CloseProbeReportsAPeerThatClosesAtOnce) {
    Listener listener;
    std::thread dropper([&] { Stream peer = listener.accept(3000); });
    int handle = -7;
    EXPECT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 2, nullptr, 0, 2000),
              CYNOR_E_PEER_CLOSED);
    EXPECT_EQ(handle, -7);
    dropper.join();
}

// A terminal that greets and hangs up at once has still closed the new connection.
TEST(ChannelTcpOpen, CloseProbeReportsAPeerThatSendsAndClosesAtOnce) {
    Listener listener;
    std::thread greeter([&] {
        Stream peer = listener.accept(3000);
        peer.write(textBytes("hello"));
    });
    int handle = -7;
    EXPECT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 2, nullptr, 0, 2000),
              CYNOR_E_PEER_CLOSED);
    EXPECT_EQ(handle, -7);
    greeter.join();
}

TEST(ChannelTcpOpen, CloseProbeLastsASecondWhenThePeerKeepsTheConnection) {
    Listener listener;
    std::thread keeper([&] {
        Stream peer = listener.accept(3000);
        const auto bytes = textBytes("hello");
        peer.write(bytes);  // data is no close
        readableWithin(peer.fd(), 5000);
    });
    int handle = 0;
    const auto start = Clock::now();
    ASSERT_EQ(openEx2(&handle, "127.0.0.1", listener.port(), 2, nullptr, 0, 2000), CYNOR_OK);
    EXPECT_GE(millisecondsSince(start), kCloseProbeMs - 10);
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    keeper.join();
}

}  // namespace
}  // namespace cynor::test
