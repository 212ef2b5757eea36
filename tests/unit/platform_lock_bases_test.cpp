// Where the named mutex of the POSIX layer keeps its lock file: first in a folder no other user
// can create anything in, so that another user who takes the /tmp name first cannot switch off
// the exclusion between two processes of the user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/named_mutex.h"
#include "support/temp_folder.h"

namespace {

using namespace cynor::platform;
using cynor::test::TempFolder;

constexpr uid_t kOtherUser = 65534;

// A folder of this mode in /tmp, which every user can reach, removed when it goes.
TempFolder freshFolder(mode_t mode) { return TempFolder("cynor-bases-test", mode, "/tmp"); }

TEST(PlatformLockBases, OnlyAFolderClosedToOthersIsTrusted) {
    const TempFolder mineFolder = freshFolder(0755);
    const std::string mine = mineFolder.path().string();
    const TempFolder sharedFolder = freshFolder(01777);
    const std::string shared = sharedFolder.path().string();
    const TempFolder groupWritableFolder = freshFolder(0775);
    const std::string groupWritable = groupWritableFolder.path().string();
    const std::string link = mine + "-link";
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    const uid_t me = ::geteuid();
    EXPECT_TRUE(posix::isTrustedBase(mine, me));
    EXPECT_FALSE(posix::isTrustedBase(mine, me + 1)) << "another user's folder";
    EXPECT_FALSE(posix::isTrustedBase(shared, me)) << "a folder like /tmp";
    EXPECT_FALSE(posix::isTrustedBase(groupWritable, me));
    EXPECT_FALSE(posix::isTrustedBase(link, me)) << "a link";
    EXPECT_FALSE(posix::isTrustedBase(mine + "/missing", me));
    ::unlink(link.c_str());

    // The user's bases end with /tmp, the one where anyone may take the name first.
    const std::vector<std::string> bases = posix::lockBasesOf(me);
    ASSERT_FALSE(bases.empty());
    EXPECT_EQ(bases.back(), "/tmp");
    const std::string runtime = me == 0 ? "/run" : "/run/user/" + std::to_string(me);
    if (posix::isTrustedBase(runtime, me)) {
        EXPECT_EQ(bases, (std::vector<std::string>{runtime, "/tmp"}));
    }
}

// Runs body in a forked child that never execs; true when it returned true there.
template <typename Body>
bool inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Two processes of the user, the second holding the mutex while the first waits for it: true
// when the first's wait timed out, so that the two excluded each other.
bool processesExclude(const std::vector<std::string>& bases) {
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        const MutexHandle mutex = posix::createNamedMutexUnder(bases, "TestMutex");
        const bool owned = waitForMutex(mutex, 1000) == MutexWait::Owned;
        char signal = owned ? 'y' : 'n';
        (void)!::write(ready[1], &signal, 1);
        (void)!::read(done[0], &signal, 1);
        ::_exit(owned && releaseMutex(mutex) ? 0 : 1);
    }
    char signal = 0;
    const bool childOwns = ::read(ready[0], &signal, 1) == 1 && signal == 'y';
    const MutexHandle mutex = posix::createNamedMutexUnder(bases, "TestMutex");
    const bool excluded = childOwns && waitForMutex(mutex, 100) == MutexWait::TimedOut;
    (void)!::write(done[1], "g", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Once the child let go, the first owns it.
    const bool ownedLater = waitForMutex(mutex, 5000) == MutexWait::Owned && releaseMutex(mutex);
    closeMutex(mutex);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    return excluded && ownedLater && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PlatformLockBases, ASharedPathAnotherUserPlantedSwitchesNothingOff) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting as another user needs root";
    }
    // A trusted folder like /run or /run/user/<uid>, and a shared one like /tmp in which
    // another user has taken the name of this user's lock directory.
    const TempFolder trustedFolder = freshFolder(0700);
    const std::string trusted = trustedFolder.path().string();
    const TempFolder sharedFolder = freshFolder(01777);
    const std::string shared = sharedFolder.path().string();
    const std::string planted = posix::lockDirectoryOf(shared, ::geteuid());
    ASSERT_TRUE(inChild([&] {
        return ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 &&
               ::mkdir(planted.c_str(), 0700) == 0;
    }));

    const std::vector<std::string> bases{trusted, shared};
    const MutexHandle mutex = posix::createNamedMutexUnder(bases, "TestMutex");
    EXPECT_EQ(posix::lockFileOf(mutex),
              posix::lockDirectoryOf(trusted, ::geteuid()) + "/TestMutex.lock");
    closeMutex(mutex);
    EXPECT_TRUE(processesExclude(bases));

    // The shared folder alone: the planted name leaves each process its in-process lock, and
    // every open still goes ahead at once.
    const MutexHandle alone = posix::createNamedMutexUnder({shared}, "TestMutex");
    EXPECT_FALSE(posix::holdsLockFile(alone));
    closeMutex(alone);
    EXPECT_FALSE(processesExclude({shared}));

    struct stat info {};
    ASSERT_EQ(::stat(planted.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser) << "the other user's directory stays as it was";
}

}  // namespace
