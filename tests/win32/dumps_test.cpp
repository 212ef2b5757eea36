// Dumps and text conversions through the DLL, against the simulator whose GCU unit 1 holds the
// demonstration stores (cynor-sim --gcu-dump-demo, CYNOR_SIM_DUMP_PORT): files named the
// Windows way, in a folder on drive C: and relative to the working folder, read back with the
// C runtime.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

// Each test runs a dump or conversion export over a TCP channel, reads the resulting file back and
// compares it with contents built here. SetUp opens the channel, selects the GCU unit and makes
// the folder, so the test bodies only name files and call exports. The event log test is a chain:
// its binary dump is the input of both text conversions. The last two tests take the failure paths
// and expect the error text to name the file.
constexpr unsigned kTimeoutMs = 1000;
constexpr int kDemoUnit = 1;
constexpr const char* kFolder = "C:\\cynor-dumps";

std::string inFolder(const char* name) { return std::string(kFolder) + "\\" + name; }

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    // Binary mode matters: the Windows C runtime would turn CR LF into LF in text mode, and the
    // expected texts contain CR LF.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    // Only the bytes actually read are appended: a 1000-byte file gives one append of 1000, then a
    // read of 0 ends the loop. An empty file gives an empty vector, which differs from nullopt for
    // a file that does not open.
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) {
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(in);
    return bytes;
}

// A missing file becomes visible text, so a failed comparison tells it apart from an empty file.
std::string textOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no file)");
}

// The demonstration stores (sim/gcu_stores.h).
std::vector<std::uint8_t> demoFile() {
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The values run from 0 to 250 and restart, so byte 251 is 0, byte 256 is 5 and the last
        // byte is 246. The period does not line up with 256-byte blocks, so a repeated or
        // misplaced block changes the contents.
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

std::vector<std::uint8_t> demoLegalCards() {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t k = 0; k < 40; ++k) {
        const std::uint32_t card = 100001 + k;
        for (int b = 0; b < 4; ++b) {
            // Low byte first: the first card, 100001 or 0x000186A1, is stored as A1 86 01 00. With
            // the k % 4 byte and three zeros each entry takes 8 bytes, 320 in all.
            bytes.push_back(static_cast<std::uint8_t>(card >> (8 * b)));
        }
        bytes.push_back(static_cast<std::uint8_t>(k % 4));
        bytes.insert(bytes.end(), 3, 0);
    }
    return bytes;
}

const char* const kDemoEventText =
    "2024/03/15 08:30:00    01    00    ALICE\r\n"
    "2024/03/15 12:05:09    02    01    BOB\r\n"
    "2024/12/31 23:59:59    07    123    CAROLINE\r\n"
    "2025/01/01 00:00:00    255    99    \r\n"
    "2025/06/30 17:45:30    12    34    EVE\r\n";

// The same five events with a fifth column, zero-padded to five digits. An empty text keeps both
// its separators, hence the eight spaces after 99.
const char* const kDemoEventTextWithValues =
    "2024/03/15 08:30:00    01    00    ALICE    00000\r\n"
    "2024/03/15 12:05:09    02    01    BOB    00000\r\n"
    "2024/12/31 23:59:59    07    123    CAROLINE    17742\r\n"
    "2025/01/01 00:00:00    255    99        00000\r\n"
    "2025/06/30 17:45:30    12    34    EVE    12345\r\n";

class Dumps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        const char* port = std::getenv("CYNOR_SIM_DUMP_PORT");
        ASSERT_NE(port, nullptr) << "CYNOR_SIM_DUMP_PORT is not set";
        ASSERT_EQ(openTcp(static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)), handle_),
                  CYNOR_OK);
        CYNOR_FN(vqSetGcuID)(kDemoUnit);
        // The result is ignored because the call fails once the folder exists, as it does from the
        // second test on.
        CreateDirectoryA(kFolder, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when handle_ may still be -1.
        if (handle_ > 0) {
            CYNOR_FN(CYNORCloseChannel)(handle_);
        }
    }

    int handle_ = -1;
    // A marker value: a test that still finds -7 knows that the export left the detail alone.
    int detail_ = -7;
};

TEST_F(Dumps, FileInLongAndShortBlocksToDriveC) {
    const std::string path = inFolder("file.bin");
    ASSERT_EQ(CYNOR_FN(vqQEL412DumpFile)(handle_, path.c_str(), &detail_, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(readFile(path), demoFile());
    EXPECT_EQ(detail_, -7);
}

// The same store through the host's callback: called with the calling convention of the
// header (__stdcall in the 32-bit DLL), first for the start, then once per block.
struct HostBlocks {
    std::vector<int> lengths;
    std::vector<std::uint8_t> bytes;
};

int CYNOR_CALL takeBlock(void* context, const unsigned char* bytes, int length) {
    auto& blocks = *static_cast<HostBlocks*>(context);
    blocks.lengths.push_back(length);
    if (bytes != nullptr) blocks.bytes.insert(blocks.bytes.end(), bytes, bytes + length);
    return 1;
}

TEST_F(Dumps, FileToTheHostsCallback) {
    HostBlocks blocks;
    ASSERT_EQ(CYNOR_FN(CYNORDumpStore)(handle_, CYNOR_DUMP_FILE, &takeBlock, &blocks, &detail_,
                                       kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(blocks.bytes, demoFile());
    ASSERT_GE(blocks.lengths.size(), 2u);
    EXPECT_EQ(blocks.lengths.front(), 0);
    EXPECT_EQ(detail_, -7);
    EXPECT_EQ(CYNOR_FN(CYNORDumpStore)(handle_, 9, &takeBlock, &blocks, &detail_, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
}

TEST_F(Dumps, LegalCardListToARelativeName) {
    const char* path = "cynor-legal-cards.bin";
    ASSERT_EQ(CYNOR_FN(vqQEL412DumpLegalCard)(handle_, path, &detail_, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(readFile(path), demoLegalCards());
    DeleteFileA(path);
}

TEST_F(Dumps, EventLogConvertedToTextInBothForms) {
    const std::string binary = inFolder("events.bin");
    ASSERT_EQ(CYNOR_FN(vqQEL412DumpEventLog)(handle_, binary.c_str(), &detail_, kTimeoutMs),
              CYNOR_OK);
    const auto dumped = readFile(binary);
    ASSERT_TRUE(dumped.has_value());
    EXPECT_EQ(dumped->size(), 5u * 14u);

    const std::string text = inFolder("events.txt");
    ASSERT_EQ(CYNOR_FN(vqQEL412BinToTxt)(handle_, binary.c_str(), text.c_str(), &detail_, 0),
              CYNOR_OK);
    EXPECT_EQ(textOf(readFile(text)), kDemoEventText);

    const std::string text2 = inFolder("events2.txt");
    ASSERT_EQ(CYNOR_FN(vqQEL412BinToTxt2)(handle_, binary.c_str(), text2.c_str(), &detail_, 0),
              CYNOR_OK);
    EXPECT_EQ(textOf(readFile(text2)), kDemoEventTextWithValues);

    // The same lines with the record's name length given (14-byte records: L 8), and no
    // terminal asked.
    const auto binToText = CYNOR_FN(CYNORBinToText);
    const std::string given = inFolder("events-given.txt");
    ASSERT_EQ(binToText(binary.c_str(), given.c_str(), 8, 0), CYNOR_OK);
    EXPECT_EQ(textOf(readFile(given)), kDemoEventText);
    ASSERT_EQ(binToText(binary.c_str(), given.c_str(), 8, 1), CYNOR_OK);
    EXPECT_EQ(textOf(readFile(given)), kDemoEventTextWithValues);
    EXPECT_EQ(binToText(binary.c_str(), given.c_str(), 256, 0), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_STREQ(CYNOR_FN(CYNORLastErrorText)(), "`nameLength` 256 is not 0 to 255");
}

// A text file that is the binary file, named the same or another way, is refused with the
// binary file whole.
TEST_F(Dumps, ConversionOntoItsOwnInputIsRefused) {
    const std::string binary = inFolder("self.bin");
    const std::vector<std::uint8_t> records(42, 0x41);
    {
        std::FILE* out = std::fopen(binary.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(records.data(), 1, records.size(), out);
        std::fclose(out);
    }
    const auto binToText = CYNOR_FN(CYNORBinToText);
    for (const std::string& text : {binary, std::string("C:/cynor-dumps/./SELF.BIN")}) {
        EXPECT_EQ(binToText(binary.c_str(), text.c_str(), 8, 0), CYNOR_E_INPUT_FILE) << text;
        const std::string cause = CYNOR_FN(CYNORLastErrorText)();
        EXPECT_NE(cause.find("is the binary file"), std::string::npos) << cause;
        EXPECT_EQ(readFile(binary), records) << text;
    }
    EXPECT_EQ(CYNOR_FN(vqQEL412BinToTxt)(handle_, binary.c_str(), binary.c_str(), &detail_, 0),
              CYNOR_E_INPUT_FILE);
    EXPECT_EQ(readFile(binary), records);
}

TEST_F(Dumps, MissingBinaryFileGives1023AndAnEmptyTextFile) {
    const std::string missing = inFolder("missing.bin");
    const std::string text = inFolder("empty.txt");
    EXPECT_EQ(CYNOR_FN(vqQEL412BinToTxt)(handle_, missing.c_str(), text.c_str(), &detail_, 0),
              CYNOR_E_INPUT_FILE);
    // A missing file would give nullopt and fail here, so the text file must exist and hold
    // nothing.
    EXPECT_EQ(readFile(text), std::vector<std::uint8_t>());
    const std::string cause = CYNOR_FN(CYNORLastErrorText)();
    EXPECT_NE(cause.find(missing), std::string::npos) << cause;
}

TEST_F(Dumps, DumpFileThatCannotBeCreatedGives1023) {
    const std::string path = "C:\\cynor-no-such-folder\\file.bin";
    EXPECT_EQ(CYNOR_FN(vqQEL412DumpFile)(handle_, path.c_str(), &detail_, kTimeoutMs),
              CYNOR_E_INPUT_FILE);
    const std::string cause = CYNOR_FN(CYNORLastErrorText)();
    EXPECT_NE(cause.find(path), std::string::npos) << cause;
}

}  // namespace
}  // namespace cynor::wintest
