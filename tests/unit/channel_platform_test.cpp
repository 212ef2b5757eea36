// The POSIX platform pieces that the channel code builds on: address and COM-name parsing and
// the named mutex shared by one user's processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "channel/ipv4_address.h"
#include "platform/platform.h"
#include "platform/posix/named_mutex.h"
#include "platform/posix/serial_names.h"
#include "support/temp_folder.h"
#include "support/timing.h"

namespace {

using namespace cynor::platform;
using cynor::channel::parseIpv4;
using cynor::test::Clock;
using cynor::test::millisecondsSince;

// Refused texts pin only the return value; what parseIpv4 leaves in its output after a refusal is
// not checked.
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
        // No accepted case expects this value, so a parse that returned true without writing its
        // output would show.
        std::uint32_t ipv4 = 0xDEADBEEF;
        ASSERT_EQ(parseIpv4(c.text, ipv4), c.accepted);
        if (c.accepted) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&ipv4);
            // The last byte is widened before its shift because 200 << 24 would not fit a signed
            // int.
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
        // value_or(0) folds "no number" into 0, which is no valid port, so one column serves both
        // outcomes.
        EXPECT_EQ(cynor::platform::posix::comNumberOf(c.name).value_or(0), c.number);
    }
}

TEST(PlatformComNames, DefaultDeviceIsTtySOfOneLess) {
    // Clears any mapping of port 77 first; without one the path is derived from the number, 77 - 1
    // = 76.
    ASSERT_TRUE(mapSerialPort(77, {}));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyS76");
    ASSERT_TRUE(mapSerialPort(77, "/dev/ttyUSB3"));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyUSB3");
    // An empty path drops the mapping again. It also leaves port 77 at its default for whatever
    // runs later in this process, since the mapping outlives the call that set it.
    ASSERT_TRUE(mapSerialPort(77, ""));
    EXPECT_EQ(cynor::platform::posix::devicePathOf(77), "/dev/ttyS76");
}

// Each test keeps its lock directories under a base directory of its own, open to every user
// like /tmp.
class PlatformNamedMutex : public ::testing::Test {
protected:
    std::string directory() const { return posix::lockDirectoryOf(base_, ::geteuid()); }
    std::string lockPath() const { return directory() + "/TestMutex.lock"; }
    MutexHandle create() const { return posix::createNamedMutexUnder({base_}, "TestMutex"); }

    // Runs plant in a child process under another user's identity (root only); true when it
    // returned true there.
    static bool asOtherUser(const std::function<bool()>& plant) {
        // The identity change cannot be undone by the process that made it, so it happens in a
        // child that ends right after planting.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first: once setuid() has given up root, setgid() would be refused.
            const bool done = ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 && plant();
            ::_exit(done ? 0 : 1);
        }
        int status = 0;
        // A failed fork, a child killed by a signal and a nonzero exit code all count as false.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
    static constexpr uid_t kOtherUser = 65534;

    const cynor::test::TempFolder folder_{"cynor-mutex-test", 01777, "/tmp"};
    const std::string base_ = folder_.path().string();
};

// A mutex that cannot use its lock file still serves every wait of this process at once.
void expectUsableInProcess(MutexHandle mutex) {
    ASSERT_NE(mutex, kNoMutex);
    // Tells the fallback apart from the normal case; everything below would also hold for a mutex
    // with a working lock file.
    EXPECT_FALSE(posix::holdsLockFile(mutex));
    ASSERT_EQ(waitForMutex(mutex, 0), MutexWait::Owned);
    // The rival is a second thread of this process. Its time-out shows that threads still exclude
    // each other when no file lock backs the mutex.
    std::thread other([&] { EXPECT_EQ(waitForMutex(mutex, 50), MutexWait::TimedOut); });
    other.join();
    EXPECT_TRUE(releaseMutex(mutex));
    // A second round proves that the release really freed the mutex.
    EXPECT_EQ(waitForMutex(mutex, 0), MutexWait::Owned);
    EXPECT_TRUE(releaseMutex(mutex));
    // The helper closes the handle it was given, so callers can pass create() straight in and keep
    // nothing.
    closeMutex(mutex);
}

TEST_F(PlatformNamedMutex, LockFileIsPrivateToTheUser) {
    const MutexHandle mutex = create();
    ASSERT_NE(mutex, kNoMutex);
    EXPECT_TRUE(posix::holdsLockFile(mutex));
    struct stat info {};
    ASSERT_EQ(::stat(directory().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask leaves only the permission bits, without the file type. 0700 is also the mode that
    // the planting tests give a directory when something else is to be the obstacle.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    ASSERT_EQ(::stat(lockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    closeMutex(mutex);
}

// The registry mutex of every process of one user is the same file, whatever the environment:
// under the first base the user's folders offer.
TEST_F(PlatformNamedMutex, OnePathPerUserWhateverTheEnvironment) {
    EXPECT_EQ(posix::lockDirectoryOf("/tmp", 1000), "/tmp/cynor-1000");
    ::setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    const MutexHandle mutex = createNamedMutex("MutexHandle");
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_NE(mutex, kNoMutex);
    EXPECT_TRUE(posix::holdsLockFile(mutex));
    struct stat info {};
    const std::string path =
        posix::lockDirectoryOf(posix::lockBasesOf(::geteuid()).front(), ::geteuid()) +
        "/MutexHandle.lock";
    EXPECT_EQ(posix::lockFileOf(mutex), path);
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    EXPECT_NE(::stat((base_ + "/cynor-" + std::to_string(::geteuid())).c_str(), &info), 0);
    closeMutex(mutex);
}

TEST_F(PlatformNamedMutex, UnsafeNamesAreRefused) {
    EXPECT_EQ(posix::createNamedMutexUnder({base_}, "../TestMutex"), kNoMutex);
    EXPECT_EQ(posix::createNamedMutexUnder({base_}, ""), kNoMutex);
    EXPECT_EQ(posix::createNamedMutexUnder({base_}, nullptr), kNoMutex);
    EXPECT_EQ(waitForMutex(kNoMutex, 10), MutexWait::Failed);
    EXPECT_FALSE(releaseMutex(kNoMutex));
}

TEST_F(PlatformNamedMutex, ALinkInPlaceOfTheLockFileLeavesTheProcessLock) {
    // The directory itself is as it should be, so the link at the file's path is the only reason
    // left to do without the file.
    ASSERT_EQ(::mkdir(directory().c_str(), 0700), 0);
    // symlink() does not need its target to exist.
    ASSERT_EQ(::symlink("/tmp/elsewhere", lockPath().c_str()), 0);
    expectUsableInProcess(create());
}

TEST_F(PlatformNamedMutex, ALockDirectoryOpenToOthersLeavesTheProcessLock) {
    ASSERT_EQ(::mkdir(directory().c_str(), 0700), 0);
    // Reading and entering by others is enough to lose the lock file, even though 0755 gives them
    // no write access. The mode is set by chmod() because mkdir() would filter it through the
    // umask.
    ASSERT_EQ(::chmod(directory().c_str(), 0755), 0);
    expectUsableInProcess(create());
}

TEST_F(PlatformNamedMutex, ALinkInPlaceOfTheLockDirectoryLeavesTheProcessLock) {
    const std::string elsewhere = base_ + "/elsewhere";
    // The target is a private directory of this very user, so a check that followed the link would
    // find nothing wrong; only the link itself gives it away.
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), directory().c_str()), 0);
    expectUsableInProcess(create());
}

// Another user takes the lock directory's name before this user's first process does.
TEST_F(PlatformNamedMutex, ALockDirectoryAnotherUserPlantedLeavesTheProcessLock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting as another user needs root";
    }
    // Taken before the fork: directory() uses geteuid(), which in the child is already kOtherUser
    // and would name a different directory.
    const std::string planted = directory();
    ASSERT_TRUE(asOtherUser([&] { return ::mkdir(planted.c_str(), 0700) == 0; }));
    struct stat info {};
    ASSERT_EQ(::stat(planted.c_str(), &info), 0);
    // Confirms that the obstacle has the foreign owner, so that the fallback below is not reached
    // for some other reason.
    ASSERT_EQ(info.st_uid, kOtherUser);
    expectUsableInProcess(create());
}

TEST_F(PlatformNamedMutex, ALockFileOfAnotherUserLeavesTheProcessLock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user in the private directory needs root";
    }
    ASSERT_EQ(::mkdir(directory().c_str(), 0700), 0);
    const int fd = ::open(lockPath().c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Only the owner of the file is wrong: its mode is 0600 and the directory is private to this
    // user. Giving a file away is what needs root.
    ASSERT_EQ(::fchown(fd, kOtherUser, kOtherUser), 0);
    ::close(fd);
    expectUsableInProcess(create());
}

// As root: a file of another user standing where the lock directory should be.
TEST_F(PlatformNamedMutex, AFileInPlaceOfTheLockDirectoryLeavesTheProcessLock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting as another user needs root";
    }
    const std::string planted = directory();
    ASSERT_TRUE(asOtherUser([&] {
        // O_EXCL makes the open fail if the name is already taken, so success means that the child
        // created the file.
        const int fd = ::open(planted.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0666);
        return fd >= 0 && ::close(fd) == 0;
    }));
    expectUsableInProcess(create());
}

TEST_F(PlatformNamedMutex, ThreadsOfOneProcessExcludeEachOther) {
    const MutexHandle mutex = create();
    ASSERT_NE(mutex, kNoMutex);
    ASSERT_EQ(waitForMutex(mutex, 1000), MutexWait::Owned);
    std::thread other([&] {
        const auto start = Clock::now();
        EXPECT_EQ(waitForMutex(mutex, 150), MutexWait::TimedOut);
        // Only the lower bound is checked, since a busy machine may wake the thread much later.
        EXPECT_GE(millisecondsSince(start), 150);
        // Only the owner may release.
        EXPECT_FALSE(releaseMutex(mutex));
    });
    other.join();
    EXPECT_TRUE(releaseMutex(mutex));
    // The first release gave up ownership, so a second one has nothing to release and is refused.
    EXPECT_FALSE(releaseMutex(mutex));
    // A thread that never held the mutex can take it once it is free.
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
    // Neither process has a handle yet. Each creates its own after the fork, so the lock file is
    // what connects them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const MutexHandle mutex = create();
        const bool owned = waitForMutex(mutex, 1000) == MutexWait::Owned;
        const char signal = owned ? 'y' : 'n';
        (void)!::write(ready[1], &signal, 1);
        // Long enough for the parent's 50 ms wait to time out inside it, and far shorter than the
        // parent's 5000 ms wait that follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        releaseMutex(mutex);
        ::_exit(owned ? 0 : 1);
    }
    char signal = 0;
    // Blocks until the child has tried to take the mutex; without this the parent could get there
    // first.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ASSERT_EQ(signal, 'y');
    const MutexHandle mutex = create();
    ASSERT_NE(mutex, kNoMutex);
    EXPECT_EQ(waitForMutex(mutex, 50), MutexWait::TimedOut);
    // Waits through the rest of the child's 400 ms and gets the mutex when the child releases it.
    EXPECT_EQ(waitForMutex(mutex, 5000), MutexWait::Owned);
    EXPECT_TRUE(releaseMutex(mutex));
    closeMutex(mutex);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A raw status of 0 means a normal exit with code 0, so it also covers the child's own result.
    EXPECT_EQ(status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A mutex created before fork() is the child's own afterwards: the child does not share the
// parent's lock (as it would through the descriptor they share), and the parent does not share
// the child's.
TEST_F(PlatformNamedMutex, AForkedChildHasALockOfItsOwn) {
    const MutexHandle mutex = create();
    ASSERT_NE(mutex, kNoMutex);
    ASSERT_TRUE(posix::holdsLockFile(mutex));
    // Held across the fork on purpose: the child must not count as owner through what it
    // inherited.
    ASSERT_EQ(waitForMutex(mutex, 0), MutexWait::Owned);
    // One pipe for each direction lets the two processes take turns: the child reports y or n, the
    // parent answers with one byte to let it go on.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent holds it: the child waits in vain, then owns it once the parent let go.
        bool ok = posix::holdsLockFile(mutex) && waitForMutex(mutex, 50) == MutexWait::TimedOut;
        char signal = ok ? 'y' : 'n';
        (void)!::write(toParent[1], &signal, 1);
        // The call stands before "&& ok" here and below, so it runs even after an earlier failure.
        // A skipped step would leave the parent waiting for a byte that does not come.
        ok = ::read(toChild[0], &signal, 1) == 1 && ok;
        ok = waitForMutex(mutex, 5000) == MutexWait::Owned && ok;
        signal = ok ? 'y' : 'n';
        (void)!::write(toParent[1], &signal, 1);
        ok = ::read(toChild[0], &signal, 1) == 1 && ok;
        ok = releaseMutex(mutex) && ok;
        ::_exit(ok ? 0 : 1);
    }
    char signal = 0;
    // The parent still holds the mutex while it waits here, which is what the child's first wait
    // has to run into.
    ASSERT_EQ(::read(toParent[0], &signal, 1), 1);
    EXPECT_EQ(signal, 'y');
    // Released before the go-ahead is written, so the child's long wait finds the mutex free.
    EXPECT_TRUE(releaseMutex(mutex));
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ASSERT_EQ(::read(toParent[0], &signal, 1), 1);
    EXPECT_EQ(signal, 'y');
    // Now the child holds it.
    EXPECT_EQ(waitForMutex(mutex, 50), MutexWait::TimedOut);
    // This byte lets the child release; the wait below may begin before that has happened.
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    EXPECT_EQ(waitForMutex(mutex, 5000), MutexWait::Owned);
    EXPECT_TRUE(releaseMutex(mutex));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
    closeMutex(mutex);
}

}  // namespace
