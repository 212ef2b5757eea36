// The POSIX platform pieces that the channel code builds on: address and COM-name parsing and
// the named mutex shared by one user's processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "channel/ipv4_address.h"
#include "platform/platform.h"
#include "platform/posix/serial_names.h"
#include "support/timing.h"

namespace {

using namespace cynor::platform;
using cynor::channel::parseIpv4;
using cynor::test::Clock;
using cynor::test::millisecondsSince;

TEST(PlatformParseIpv4, AcceptsOnlyFourDottedDecimalParts) {
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t networkOrder;  // as the bytes lie in memory, read little-endian
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x0100007Fu},
        {"192.168.1.200", true, 0xC801A8C0u},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"010.0.0.1", false, 0},
        {"10.0.0.01", false, 0},
        {"10.00.0.1", false, 0},
        {"10.0.0.0", true, 0x0000000Au},
        {"127.1", false, 0},
        {"256.0.0.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {".1.2.3", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.4 ", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"localhost", false, 0},
        {"1.2.3.0004", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t ipv4 = 0xDEADBEEF;
        ASSERT_EQ(parseIpv4(c.text, ipv4), c.accepted);
        if (c.accepted) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&ipv4);
            const std::uint32_t asRead = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                         (static_cast<std::uint32_t>(bytes[3]) << 24);
            EXPECT_EQ(asRead, c.networkOrder);
        }
    }
}

TEST(PlatformComNames, NumberIsOneTo255WithoutLeadingZeros) {
    struct Case {
        const char* name;
        int number;  // 0: no port
    };
    const Case cases[] = {{"COM1", 1},   {"COM10", 10},  {"COM255", 255}, {"COM0", 0},
                          {"COM256", 0}, {"COM01", 0},   {"COM1X", 0},    {"COM", 0},
                          {"COMX", 0},   {"COM1000", 0}, {"LPT1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cynor::platform::posix::comNumberOf(c.name).value_or(0), c.number);
    }
}

TEST(PlatformComNames, DefaultDeviceIsTtySOfOneLess) {
    ASSERT_TRUE(mapSerialPort(77, {}));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyS76");
    ASSERT_TRUE(mapSerialPort(77, "/dev/ttyUSB3"));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyUSB3");
    ASSERT_TRUE(mapSerialPort(77, ""));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyS76");
}

// Each test works in a runtime directory of its own.
class PlatformNamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cynor-mutex-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    }
    void TearDown() override {
        ::unlink(lockPath().c_str());
        ::rmdir(directory_.c_str());
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string lockPath() const {
        return directory_ + "/cynor-" + std::to_string(::geteuid()) + "-TestMutex.lock";
    }

    std::string directory_;
};

TEST_F(PlatformNamedMutex, LockFileIsPrivateToTheUser) {
    const MutexHandle mutex = createNamedMutex("TestMutex");
    ASSERT_NE(mutex, kNoMutex);
    struct stat info {};
    ASSERT_EQ(::stat(lockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    closeMutex(mutex);
}

TEST_F(PlatformNamedMutex, RefusesLinksForeignFilesAndUnsafeNames) {
    ASSERT_EQ(::symlink("/tmp/elsewhere", lockPath().c_str()), 0);
    EXPECT_EQ(createNamedMutex("TestMutex"), kNoMutex);
    ::unlink(lockPath().c_str());

    EXPECT_EQ(createNamedMutex("../TestMutex"), kNoMutex);
    EXPECT_EQ(createNamedMutex(""), kNoMutex);
    EXPECT_EQ(createNamedMutex(nullptr), kNoMutex);
    EXPECT_EQ(waitForMutex(kNoMutex, 10), MutexWait::Failed);

    if (::geteuid() == 0) {
        const int fd = ::open(lockPath().c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchown(fd, 12345, 12345), 0);
        ::close(fd);
        EXPECT_EQ(createNamedMutex("TestMutex"), kNoMutex);
    }
}

TEST_F(PlatformNamedMutex, ThreadsOfOneProcessExcludeEachOther) {
    const MutexHandle mutex = createNamedMutex("TestMutex");
    ASSERT_NE(mutex, kNoMutex);
    ASSERT_EQ(waitForMutex(mutex, 1000), MutexWait::Owned);
    std::thread other([&] {
        const auto start = Clock::now();
        EXPECT_EQ(waitForMutex(mutex, 150), MutexWait::TimedOut);
        EXPECT_GE(millisecondsSince(start), 150);
        // Only the owner may release.
        EXPECT_FALSE(releaseMutex(mutex));
    });
    other.join();
    EXPECT_TRUE(releaseMutex(mutex));
    EXPECT_FALSE(releaseMutex(mutex));
    std::thread later([&] {
        EXPECT_EQ(waitForMutex(mutex, 1000), MutexWait::Owned);
        EXPECT_TRUE(releaseMutex(mutex));
    });
    later.join();
    closeMutex(mutex);
}

TEST_F(PlatformNamedMutex, ProcessesOfOneUserShareIt) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const MutexHandle mutex = createNamedMutex("TestMutex");
        const bool owned = waitForMutex(mutex, 1000) == MutexWait::Owned;
        const char signal = owned ? 'y' : 'n';
        (void)!::write(ready[1], &signal, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        releaseMutex(mutex);
        ::_exit(owned ? 0 : 1);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ASSERT_EQ(signal, 'y');
    const MutexHandle mutex = createNamedMutex("TestMutex");
    ASSERT_NE(mutex, kNoMutex);
    EXPECT_EQ(waitForMutex(mutex, 50), MutexWait::TimedOut);
    EXPECT_EQ(waitForMutex(mutex, 5000), MutexWait::Owned);
    EXPECT_TRUE(releaseMutex(mutex));
    closeMutex(mutex);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
