// Another user cannot stop a user's opens. As root, the test lets a child under another user's
// identity take the name of a fresh user's lock directory, then runs a process of that user
// which loads the library and opens and closes a channel: both succeed at once, the process
// falling back to its in-process lock. The fresh user's process runs a copy of this program
// and of the library in a folder every user may enter, so the test passes wherever the build
// lives (a clone under /root or in a folder of mode 0700 is out of that user's reach).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cynor.h"
#include "support/peers.h"
#include "support/temp_folder.h"

namespace cynor::test {
namespace {

constexpr uid_t kIntruder = 65534;
constexpr const char* kPortVariable = "CYNOR_TEST_FOREIGN_LOCK_PORT";

namespace fs = std::filesystem;

// This program and the library it loaded, copied into a fresh folder that every user may enter
// and read; removed with the copy.
class ReachableCopy {
public:
    ReachableCopy() {
        if (folder_.path().empty()) return;
        Dl_info library{};
        if (::dladdr(reinterpret_cast<void*>(&CYNOROpenChannel), &library) == 0) {
            ADD_FAILURE() << "the library's file is not known";
            return;
        }
        // The program as it was started (under valgrind /proc/self/exe names valgrind's tool).
        program_ = copy(fs::absolute(program_invocation_name));
        copy(library.dli_fname);
    }
    const fs::path& folder() const { return folder_.path(); }
    const fs::path& program() const { return program_; }

private:
    fs::path copy(const fs::path& from) {
        const fs::path to = folder_ / from.filename().string();
        std::error_code error;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << from << ": " << error.message();
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
        return to;
    }

    // In /tmp, which every user can enter, whatever the temporary folder of this process.
    cynor::test::TempFolder folder_{"cynor-foreign-lock", 0755, "/tmp"};
    fs::path program_;
};

// Runs body in a child under uid and gid user; true when it exited with 0.
template <typename Body>
bool asUser(uid_t user, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(user) == 0 && ::setuid(user) == 0;
        ::_exit(dropped && body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(ForeignLock, ALockDirectoryAnotherUserTookStopsNoOpen) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as two other users needs root";
    }
    const uid_t victim = 40000 + static_cast<uid_t>(::getpid() % 20000);
    const std::string planted = "/tmp/cynor-" + std::to_string(victim);
    const std::string remove = "rm -rf '" + planted + "'";
    ASSERT_EQ(std::system(remove.c_str()), 0);
    ASSERT_TRUE(asUser(kIntruder, [&] { return ::mkdir(planted.c_str(), 0700) == 0; }));

    Listener listener(64);
    const std::string port = std::to_string(listener.port());
    const ReachableCopy copy;
    ASSERT_FALSE(copy.program().empty());
    const bool opened = asUser(victim, [&] {
        ::setenv(kPortVariable, port.c_str(), 1);
        // The copy of the library before the build tree the program names.
        ::setenv("LD_LIBRARY_PATH", copy.folder().c_str(), 1);
        ::execl(copy.program().c_str(), copy.program().c_str(),
                "--gtest_filter=ForeignLock.OpensAsTheUserWhoseLockWasTaken", nullptr);
        return false;
    });
    EXPECT_TRUE(opened);
    struct stat info {};
    ASSERT_EQ(::stat(planted.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kIntruder) << "the other user's directory stays as it was";
    EXPECT_EQ(std::system(remove.c_str()), 0);
}

// The second half, run by the test above in a process of the user whose lock was taken.
TEST(ForeignLock, OpensAsTheUserWhoseLockWasTaken) {
    const char* port = std::getenv(kPortVariable);
    if (port == nullptr) {
        GTEST_SKIP() << "run by ALockDirectoryAnotherUserTookStopsNoOpen";
    }
    int handle = -1;
    ASSERT_EQ(CYNOROpenChannel(&handle, "127.0.0.1", std::atoi(port)), CYNOR_OK)
        << CYNORLastErrorText();
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

}  // namespace
}  // namespace cynor::test
