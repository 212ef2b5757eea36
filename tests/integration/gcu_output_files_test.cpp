// The files the library writes, on real files: a conversion whose text file names its own
// binary file (the same path, another path, a hard link, a symbolic link) is refused before
// anything is emptied; a symbolic link another user planted in a sticky world-writable folder
// is not followed by a conversion or a dump, while the caller's own links and links in other
// folders are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gcu_dump_fixture.h"

namespace cynor::gcutest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
constexpr int kNameLength = 8;
const Bytes kRecords = counting(3 * (kNameLength + 6), 0x30);

using OutputFiles = GcuDumps;

// Every export that writes a text file, with the name length the records have.
struct Conversion {
    const char* name;
    std::function<int(const std::string&, const std::string&)> run;
};

class OutputFilesTest : public OutputFiles {
protected:
    std::vector<Conversion> conversions() {
        const auto withTerminal = [this](Convert run) {
            return [this, run](const std::string& binary, const std::string& text) {
                return convert(run, binary, text);
            };
        };
        return {
            {"vqQEL412BinToTxt", withTerminal(&vqQEL412BinToTxt)},
            {"vqQEL412BinToTxt2", withTerminal(&vqQEL412BinToTxt2)},
            {"CYNORBinToText",
             [](const std::string& binary, const std::string& text) {
                 return CYNORBinToText(binary.c_str(), text.c_str(), kNameLength, 0);
             }},
        };
    }
};

TEST_F(OutputFilesTest, AConversionOntoItsOwnInputIsRefusedAndDestroysNothing) {
    setNameLength(kNameLength);
    const fs::path folder = folder_.file("");
    const std::string binary = folder_.file("log.bin");
    fs::create_directory(folder / "sub");
    struct Case {
        const char* how;
        std::string text;
    };
    const Case cases[] = {
        {"the same path", binary},
        {"another path", (folder / "sub" / ".." / "." / "log.bin").string()},
        {"a hard link", folder_.file("hard.bin")},
        {"a symbolic link", folder_.file("soft.txt")},
    };
    for (const Conversion& conversion : conversions()) {
        writeBytes(binary, kRecords);
        fs::remove(cases[2].text);
        fs::remove(cases[3].text);
        fs::create_hard_link(binary, cases[2].text);
        fs::create_symlink("log.bin", cases[3].text);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(conversion.name) + " through " + c.how);
            EXPECT_EQ(conversion.run(binary, c.text), CYNOR_E_INPUT_FILE);
            const std::string cause = CYNORLastErrorText();
            EXPECT_NE(cause.find("is the binary file"), std::string::npos) << cause;
            EXPECT_EQ(readBytes(binary), kRecords);
        }
        EXPECT_TRUE(fs::is_symlink(cases[3].text));
    }
}

// Plants a symbolic link owned by user in folder, pointing at target.
void plantLink(const fs::path& link, const fs::path& target, uid_t user) {
    fs::remove(link);
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), user, user), 0);
}

class PlantedLinks : public OutputFilesTest {
protected:
    void SetUp() override {
        OutputFilesTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "planting another user's link needs root";
        }
        shared_ = folder_.file("shared");
        plain_ = folder_.file("plain");
        fs::create_directory(shared_);
        fs::create_directory(plain_);
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);  // as /tmp is
        ASSERT_EQ(::chmod(plain_.c_str(), 0777), 0);
        victim_ = folder_.file("victim");
        writeBytes(victim_, kVictim);
        binary_ = folder_.file("log.bin");
        writeBytes(binary_, kRecords);
    }
    const Bytes kVictim = Bytes{'k', 'e', 'e', 'p'};
    fs::path shared_, plain_, victim_;
    std::string binary_;
};

TEST_F(PlantedLinks, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    setNameLength(kNameLength);
    const fs::path planted = shared_ / "out.txt";
    const fs::path mine = folder_.file("mine");
    plantLink(planted, victim_, kOtherUser);
    // A chain: the caller's own link, then the other user's in the sticky folder.
    plantLink(mine, planted, ::geteuid());
    for (const fs::path& path : {planted, mine}) {
        for (const Conversion& conversion : conversions()) {
            SCOPED_TRACE(std::string(conversion.name) + " into " + path.string());
            EXPECT_EQ(conversion.run(binary_, path.string()), CYNOR_E_INPUT_FILE);
            const std::string cause = CYNORLastErrorText();
            EXPECT_NE(cause.find("symbolic link of another user"), std::string::npos) << cause;
            EXPECT_EQ(readBytes(victim_.string()), kVictim);
        }
        EXPECT_EQ(dump(&vqQEL412DumpEventLog, path.string()), CYNOR_E_INPUT_FILE);
        EXPECT_NE(std::string(CYNORLastErrorText()).find("symbolic link of another user"),
                  std::string::npos);
        EXPECT_EQ(readBytes(victim_.string()), kVictim);
    }
}

TEST_F(PlantedLinks, OwnLinksAndLinksOutsideStickyFoldersAreFollowed) {
    setNameLength(kNameLength);
    terminal().appendEvent({sim::packTimestamp(2024, 3, 15, 8, 30, 0), 1, 0, "ALICE"});
    struct Case {
        const char* what;
        fs::path link;
        uid_t owner;
    };
    const Case cases[] = {
        {"own link in the sticky folder", shared_ / "own", ::geteuid()},
        {"other user's link in a folder without the sticky bit", plain_ / "other", kOtherUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plantLink(c.link, victim_, c.owner);
        ASSERT_EQ(CYNORBinToText(binary_.c_str(), c.link.c_str(), kNameLength, 0), CYNOR_OK);
        const auto text = readText(victim_.string());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 3);
        ASSERT_EQ(dump(&vqQEL412DumpEventLog, c.link.string()), CYNOR_OK);
        EXPECT_EQ(readBytes(victim_.string()), terminal().store(sim::GcuStore::EventLog));
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
}

}  // namespace
}  // namespace cynor::gcutest
