// Output files: the symlink rule on real links in real folders, whole files that replace the old
// one only when complete, devices written in place, every failure reported.
#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using cynor::util::OutputFileError;
using cynor::util::StreamFile;
using cynor::util::WholeFile;

// A user id that is not ours, for links "planted by another user" (root can lchown).
constexpr uid_t kOtherUser = 65534;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class OutputFileTest : public testing::Test {
protected:
    // Only the named files are left in the folder: no temporary file stays behind.
    void expectOnly(std::vector<std::string> names) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), dir_).string());
        }
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }

    cynor::test::TempFolder folder_{"cynor-output"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(OutputFileTest, WholeFileReplacesTheOldOneOnlyAtCommit) {
    const fs::path target = dir_ / "table.bin";
    put(target, "old contents");
    ::chmod(target.c_str(), 0640);
    {
        WholeFile file(target);
        file.write(bytesOf("new "));
        file.write(bytesOf("contents"));
        EXPECT_EQ(contents(target), "old contents");  // not visible before the commit
        EXPECT_EQ(file.size(), 12u);
        file.commit();
    }
    EXPECT_EQ(contents(target), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions stay
    expectOnly({"table.bin"});
}

TEST_F(OutputFileTest, AnUncommittedFileLeavesTheOldOneWhole) {
    const fs::path target = dir_ / "dump.bin";
    put(target, "the older dump");
    {
        WholeFile file(target);
        file.write(bytesOf("300 of 1000 bytes"));
    }  // interrupted: never committed
    EXPECT_EQ(contents(target), "the older dump");
    expectOnly({"dump.bin"});
}

TEST_F(OutputFileTest, CommitAsKeepsWhatArrivedBesideTheTarget) {
    const fs::path target = dir_ / "events.bin";
    put(target, "the older dump");
    WholeFile file(target);
    file.write(bytesOf("partial"));
    file.commitAs("events.bin.partial");
    EXPECT_EQ(contents(target), "the older dump");
    EXPECT_EQ(contents(dir_ / "events.bin.partial"), "partial");
    expectOnly({"events.bin", "events.bin.partial"});
}

TEST_F(OutputFileTest, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
    {
        WholeFile sink("/dev/null");
        EXPECT_TRUE(sink.inPlace());
        sink.write(bytesOf("gone"));
        sink.commit();
    }
    WholeFile full("/dev/full");
    try {
        full.write(bytesOf("no room"));
        FAIL() << "a write to /dev/full succeeded";
    } catch (const OutputFileError& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENOSPC)), std::string::npos);
    }
    StreamFile stream("/dev/full");
    EXPECT_THROW(stream.write(bytesOf("no room")), OutputFileError);
}

TEST_F(OutputFileTest, RefusesDirectoriesAndFoldersThatCannotBeWritten) {
    EXPECT_THROW(WholeFile{dir_}, OutputFileError);
    EXPECT_THROW(StreamFile{dir_}, OutputFileError);
    EXPECT_THROW(WholeFile{dir_ / "missing" / "file.bin"}, OutputFileError);
    EXPECT_THROW(cynor::util::writeWholeFile("", bytesOf("x")), OutputFileError);
}

// A link at the final component, in a folder that is sticky and world-writable or not, owned by
// us or by another user: only another user's link in a sticky world-writable folder is refused,
// for whole files and streams alike, and the file it points to is left alone.
TEST_F(OutputFileTest, SymlinkRuleForTheFinalComponent) {
    struct Case {
        const char* name;
        bool stickyFolder;
        bool othersLink;
        bool followed;
    };
    const Case cases[] = {
        {"own link, sticky folder", true, false, true},
        {"other's link, sticky folder", true, true, false},
        {"other's link, plain folder", false, true, true},
        {"own link, plain folder", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersLink && ::geteuid() != 0) {
            std::printf("skipped '%s': planting another user's link needs root\n", c.name);
            continue;
        }
        const fs::path folder = dir_ / (c.stickyFolder ? "sticky" : "plain");
        fs::create_directories(folder);
        ::chmod(folder.c_str(), c.stickyFolder ? 01777 : 0755);
        const fs::path victim = dir_ / "victim.txt";
        for (int kind = 0; kind < 2; ++kind) {
            put(victim, "precious");
            const fs::path link = folder / "out.txt";
            fs::remove(link);
            fs::create_symlink(victim, link);
            if (c.othersLink) {
                ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
            }
            auto write = [&] {
                if (kind == 0) {
                    cynor::util::writeWholeFile(link, bytesOf("written"));
                } else {
                    StreamFile stream(link);
                    stream.write(bytesOf("written"));
                    stream.close();
                }
            };
            if (c.followed) {
                write();
                EXPECT_EQ(contents(victim), "written");
                EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays a link";
            } else {
                try {
                    write();
                    ADD_FAILURE() << "another user's link was followed";
                } catch (const OutputFileError& error) {
                    EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos)
                        << error.what();
                }
                EXPECT_EQ(contents(victim), "precious");
            }
        }
    }
}

TEST_F(OutputFileTest, EachLinkOfAChainIsJudgedInItsOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const fs::path sticky = dir_ / "sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    const fs::path victim = dir_ / "victim.txt";
    put(victim, "precious");
    // Our own link in a plain folder leads to another user's link in the sticky one.
    fs::create_symlink(victim, sticky / "planted");
    ASSERT_EQ(::lchown((sticky / "planted").c_str(), kOtherUser, kOtherUser), 0);
    fs::create_symlink(sticky / "planted", dir_ / "mine");
    EXPECT_THROW(cynor::util::writeWholeFile(dir_ / "mine", bytesOf("x")), OutputFileError);
    EXPECT_EQ(contents(victim), "precious");

    // A loop ends with a refusal, not a hang.
    fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
    fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
    EXPECT_THROW(cynor::util::writeWholeFile(dir_ / "loop-a", bytesOf("x")), OutputFileError);
}

}  // namespace
