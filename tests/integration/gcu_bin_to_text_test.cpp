// The text conversions against the simulated terminal, whose parameter block gives the name
// length L, on real files: record counts, the line texts of both forms, files that cannot be
// opened, created, read or written, and a dump of the event log converted end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "gcu_dump_fixture.h"

namespace cynor::gcutest {
namespace {

using namespace std::chrono_literals;

// A record of L + 6 bytes: timestamp (low byte first), both values, the name field.
Bytes record(std::uint32_t timestamp, std::uint8_t first, std::uint8_t second,
             const std::string& name, std::size_t nameLength) {
    // Low byte first, so 0x5D62DB5E is stored as 5E DB 62 5D.
    Bytes bytes{static_cast<std::uint8_t>(timestamp & 0xFF),
                static_cast<std::uint8_t>((timestamp >> 8) & 0xFF),
                static_cast<std::uint8_t>((timestamp >> 16) & 0xFF),
                static_cast<std::uint8_t>(timestamp >> 24),
                first,
                second};
    // The whole std::string is copied, NUL characters included, which lets a test place bytes
    // behind the end of a name. The resize then fills the field with zeros, or cuts a name longer
    // than nameLength: "EVE" in a field of 8 is followed by five zero bytes.
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(6 + nameLength, 0);
    return bytes;
}

Bytes joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// Counts line ends, not lines begun: text after the last CR LF adds nothing, and an empty text
// gives 0.
std::size_t countLines(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

// The line of one record as printf would make it, for comparison with the library's.
std::string referenceLine(const Bytes& r, std::size_t nameLength, bool withValue) {
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved
    // up 24 places would not fit a signed int. From the top, the word holds year (6 bits), month
    // (4), day (5), hour (5), minute (6) and second (6). 0x5D62DB5E splits into 23, 5, 17, 13, 45
    // and 30, which is 2023/05/17 13:45:30.
    const std::uint32_t word = static_cast<std::uint32_t>(r[0]) | (r[1] << 8) | (r[2] << 16) |
                               (static_cast<std::uint32_t>(r[3]) << 24);
    // Puts the two decimal digits into the two hex digits, so that %02X prints the decimal number:
    // 45 becomes 4 * 16 + 5 = 0x45. Fields are not checked against the calendar; a month of 15
    // prints as 15.
    auto bcd = [](unsigned v) { return (v / 10) * 16 + v % 10; };
    char head[64];
    // Two digits are the minimum width for the values, not a limit: 7 prints as 07 and 123 as 123.
    // With three digits in both, the head is 37 characters and fits the buffer.
    std::snprintf(head, sizeof head, "20%02X/%02X/%02X %02X:%02X:%02X    %02d    %02d    ",
                  bcd(word >> 26), bcd((word >> 22) & 0xF), bcd((word >> 17) & 0x1F),
                  bcd((word >> 12) & 0x1F), bcd((word >> 6) & 0x3F), bcd(word & 0x3F), r[4], r[5]);
    std::string line = head;
    // The name ends at its first zero byte or at the end of the field, whichever comes first,
    // since a name that fills the field has no terminator.
    for (std::size_t i = 0; i < nameLength && r[6 + i] != 0; ++i)
        line += static_cast<char>(r[6 + i]);
    // The value overlaps the name: it is the last two bytes of the name field, low byte first. A
    // name that fills the field therefore supplies the number too; "ABCDEFGH" ends in 0x47 0x48,
    // giving 0x4847 = 18503.
    if (withValue) {
        char value[16];
        std::snprintf(value, sizeof value, "    %05d",
                      r[nameLength + 4] | (r[nameLength + 5] << 8));
        line += value;
    }
    return line + "\r\n";
}

using GcuBinToText = GcuDumps;

TEST_F(GcuBinToText, OneLinePerRecordAndAShortLastRecordPaddedWithZeros) {
    setNameLength(8);
    struct Case {
        std::size_t size;
        std::size_t lines;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {14, 1}, {42, 3}, {45, 4}};
    const Bytes bytes = counting(45, 0x41);
    for (const Case& c : cases) {
        const std::string binary = folder_.file("in-" + std::to_string(c.size) + ".bin");
        const std::string text = folder_.file("out-" + std::to_string(c.size) + ".txt");
        writeBytes(binary, slice(bytes, 0, c.size));
        ASSERT_EQ(convert(&vqQEL412BinToTxt, binary, text), CYNOR_OK) << c.size;
        const auto written = readText(text);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(countLines(*written), c.lines) << c.size;
    }
    // The fourth line of the 45-byte file: bytes 42-44 and 11 zero bytes.
    Bytes last = slice(bytes, 42, 3);
    last.resize(14, 0);
    const auto text = readText(folder_.file("out-45.txt"));
    ASSERT_TRUE(text.has_value());
    const std::string lastLine = text->substr(text->rfind("\r\n", text->size() - 3) + 2);
    EXPECT_EQ(lastLine, referenceLine(last, 8, false));
    // Values and name are zero bytes: 00, 00 and no name.
    EXPECT_EQ(lastLine.substr(19), "    00    00    \r\n");
}

TEST_F(GcuBinToText, LinesOfBothForms) {
    setNameLength(8);
    const std::string binary = folder_.file("records.bin");
    writeBytes(binary, joined({
                           record(0, 0, 0, "", 8),
                           record(0x5D62DB5E, 7, 123, "ABCDEFGH", 8),
                           record(0x5D62DB5E, 1, 2, std::string("ABC\0EFGH", 8), 8),
                           record(0x5D62DB5E, 9, 10, std::string("EVE\0\0\0\x39\x30", 8), 8),
                       }));
    const std::string plain = folder_.file("plain.txt");
    ASSERT_EQ(convert(&vqQEL412BinToTxt, binary, plain), CYNOR_OK);
    EXPECT_EQ(readText(plain), std::string("2000/00/00 00:00:00    00    00    \r\n"
                                           "2023/05/17 13:45:30    07    123    ABCDEFGH\r\n"
                                           "2023/05/17 13:45:30    01    02    ABC\r\n"
                                           "2023/05/17 13:45:30    09    10    EVE\r\n"));
    const std::string withValue = folder_.file("value.txt");
    ASSERT_EQ(convert(&vqQEL412BinToTxt2, binary, withValue), CYNOR_OK);
    EXPECT_EQ(readText(withValue),
              std::string("2000/00/00 00:00:00    00    00        00000\r\n"
                          "2023/05/17 13:45:30    07    123    ABCDEFGH    18503\r\n"
                          "2023/05/17 13:45:30    01    02    ABC    18503\r\n"
                          "2023/05/17 13:45:30    09    10    EVE    12345\r\n"));
    EXPECT_EQ(detail_, kUntouched);
}

TEST_F(GcuBinToText, LinesBeyond128BytesAreWrittenWhole) {
    setNameLength(200);
    const std::string name(200, 'W');
    const std::string binary = folder_.file("wide.bin");
    writeBytes(binary, joined({record(0x5D62DB5E, 100, 200, name, 200),
                               record(0x5D62DB5E, 1, 2, "short", 200)}));
    const std::string text = folder_.file("wide.txt");
    ASSERT_EQ(convert(&vqQEL412BinToTxt2, binary, text), CYNOR_OK);
    EXPECT_EQ(readText(text), "2023/05/17 13:45:30    100    200    " + name + "    22359\r\n" +
                                  "2023/05/17 13:45:30    01    02    short    00000\r\n");
}

TEST_F(GcuBinToText, ManyBlocksOfRandomRecordsMatchPrintf) {
    // More than one megabyte in and out, with a short last record.
    constexpr std::size_t kNameLength = 16;
    setNameLength(kNameLength);
    std::mt19937 random(20240315);
    Bytes bytes(60000 * (kNameLength + 6) + 5);
    for (auto& b : bytes) {
        const unsigned v = random();
        b = static_cast<std::uint8_t>(v % 7 == 0 ? 0 : v);
    }
    const std::string binary = folder_.file("random.bin");
    writeBytes(binary, bytes);
    for (const bool withValue : {false, true}) {
        const std::string text = folder_.file(withValue ? "random2.txt" : "random.txt");
        ASSERT_EQ(convert(withValue ? &vqQEL412BinToTxt2 : &vqQEL412BinToTxt, binary, text),
                  CYNOR_OK);
        std::string expected;
        for (std::size_t at = 0; at < bytes.size(); at += kNameLength + 6) {
            Bytes one = slice(bytes, at, std::min(kNameLength + 6, bytes.size() - at));
            one.resize(kNameLength + 6, 0);
            expected += referenceLine(one, kNameLength, withValue);
        }
        const auto written = readText(text);
        ASSERT_TRUE(written.has_value());
        EXPECT_GT(written->size(), std::size_t{1} << 21);
        EXPECT_TRUE(*written == expected) << (withValue ? "second form" : "first form");
    }
}

TEST_F(GcuBinToText, MissingBinaryFileGives1023AndAnEmptyTextFile) {
    for (const Convert run : {&vqQEL412BinToTxt, &vqQEL412BinToTxt2}) {
        const std::string missing = folder_.file("missing.bin");
        const std::string text = folder_.file("empty.txt");
        writeBytes(text, Bytes(100, 'x'));
        EXPECT_EQ(convert(run, missing, text), CYNOR_E_INPUT_FILE);
        EXPECT_EQ(readText(text), std::string());
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause.find(missing), std::string::npos) << cause;
        EXPECT_NE(cause.find("no such file or directory"), std::string::npos) << cause;
    }
}

TEST_F(GcuBinToText, FilesThatCannotBeReadCreatedOrWrittenGive1023) {
    const std::string binary = folder_.file("ok.bin");
    writeBytes(binary, counting(140));
    struct Case {
        const char* what;
        std::string binary;
        std::string text;
        std::string named;   // the file the cause names
        const char* reason;  // the operating system's words
    };
    const Case cases[] = {
        {"binary file is a folder", folder_.file(""), folder_.file("a.txt"), folder_.file(""),
         "is a directory"},
        {"text file in a missing folder", binary, folder_.file("none/b.txt"),
         folder_.file("none/b.txt"), "no such file or directory"},
        {"full disk", binary, "/dev/full", "/dev/full", "no space left on device"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(&vqQEL412BinToTxt, c.binary, c.text), CYNOR_E_INPUT_FILE) << c.what;
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause.find(c.named), std::string::npos) << c.what << ": " << cause;
        EXPECT_NE(cause.find(c.reason), std::string::npos) << c.what << ": " << cause;
    }
}

TEST_F(GcuBinToText, FailedParameterReadTouchesNoFile) {
    failNextWithDetail(1, 0x0BAD);
    const std::string binary = folder_.file("in.bin");
    const std::string text = folder_.file("untouched.txt");
    writeBytes(text, Bytes{'k', 'e', 'p', 't'});
    EXPECT_EQ(convert(&vqQEL412BinToTxt, binary, text), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail_, 0x0BAD);
    EXPECT_EQ(readText(text), std::string("kept"));
    EXPECT_FALSE(fileExists(binary));
    EXPECT_EQ(onlyRequest().command, 1);
}

TEST_F(GcuBinToText, ParameterReadWaitsItsOwnTimeOut) {
    // The reply comes 1500 ms late; the caller's time-out of 10 ms is not used.
    Fault late;
    late.firstByteDelay = 1500ms;
    late.times = 1;
    sim().addFault({Family::Gcu, 1, sim::kGcuSet}, late);
    const std::string binary = folder_.file("late.bin");
    const std::string text = folder_.file("late.txt");
    writeBytes(binary, record(0, 1, 2, "ON TIME", 8));
    EXPECT_EQ(vqQEL412BinToTxt(handle(), binary.c_str(), text.c_str(), &detail_, 10), CYNOR_OK);
    EXPECT_EQ(readText(text), std::string("2000/00/00 00:00:00    01    02    ON TIME\r\n"));
}

TEST_F(GcuBinToText, MissingNamesAreRefusedBeforeAnythingIsSent) {
    const std::string path = folder_.file("x");
    EXPECT_EQ(vqQEL412BinToTxt(handle(), nullptr, path.c_str(), &detail_, 0),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412BinToTxt2(handle(), path.c_str(), nullptr, &detail_, 0),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(fileExists(path));
}

// The conversion with a given name length writes the files the terminal-driven pair writes
// for that length, and asks the terminal nothing.
TEST_F(GcuBinToText, GivenNameLengthWritesWhatThePairWrites) {
    std::mt19937 random(20250101);
    for (const std::size_t nameLength : {0, 1, 8, 89, 200, 255}) {
        setNameLength(static_cast<std::uint8_t>(nameLength));
        Bytes bytes(7 * (nameLength + 6) + 3);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
        const std::string binary = folder_.file("given.bin");
        writeBytes(binary, bytes);
        for (const int withValue : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "L " << nameLength << ", withValue " << withValue);
            const std::string byTerminal = folder_.file("terminal.txt");
            const std::string given = folder_.file("given.txt");
            ASSERT_EQ(convert(withValue == 1 ? &vqQEL412BinToTxt2 : &vqQEL412BinToTxt, binary,
                              byTerminal),
                      CYNOR_OK);
            sim().clearReceived();
            ASSERT_EQ(CYNORBinToText(binary.c_str(), given.c_str(), static_cast<int>(nameLength),
                                     withValue),
                      CYNOR_OK);
            EXPECT_EQ(CYNORLastErrorText(), std::string());
            EXPECT_TRUE(requests().empty());
            EXPECT_EQ(readText(given), readText(byTerminal));
        }
    }
}

TEST_F(GcuBinToText, GivenNameLengthRefusesWhatItCannotTake) {
    const std::string binary = folder_.file("in.bin");
    const std::string text = folder_.file("kept.txt");
    writeBytes(binary, counting(40));
    writeBytes(text, Bytes{'k', 'e', 'p', 't'});
    struct Case {
        const char* binary;
        const char* text;
        int nameLength;
        int withValue;
        const char* cause;
    };
    const Case cases[] = {
        {nullptr, text.c_str(), 8, 0, "`binFileName` is NULL"},
        {binary.c_str(), nullptr, 8, 1, "`textFileName` is NULL"},
        {binary.c_str(), text.c_str(), -1, 0, "`nameLength` -1 is not 0 to 255"},
        {binary.c_str(), text.c_str(), CYNOR_NAME_FIELD_SIZE + 1, 0,
         "`nameLength` 256 is not 0 to 255"},
        {binary.c_str(), text.c_str(), 8, 2, "`withValue` 2 is neither 0 nor 1"},
        {binary.c_str(), text.c_str(), 8, -1, "`withValue` -1 is neither 0 nor 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CYNORBinToText(c.binary, c.text, c.nameLength, c.withValue),
                  CYNOR_E_STATUS1_OR_BAD_NAME)
            << c.cause;
        EXPECT_STREQ(CYNORLastErrorText(), c.cause);
        EXPECT_EQ(readText(text), std::string("kept")) << c.cause;
    }
    // A binary file that cannot be opened: 1023 and an empty text file, as for the pair.
    const std::string missing = folder_.file("missing.bin");
    EXPECT_EQ(CYNORBinToText(missing.c_str(), text.c_str(), 8, 0), CYNOR_E_INPUT_FILE);
    EXPECT_EQ(readText(text), std::string());
    EXPECT_NE(std::string(CYNORLastErrorText()).find(missing), std::string::npos);
}

// Runs the dump and the conversion in sequence on one file, so the record layout must agree
// between terminal, dump and text.
TEST_F(GcuBinToText, DumpedEventLogConvertsToText) {
    setNameLength(10);
    terminal().appendEvent({sim::packTimestamp(2024, 3, 15, 8, 30, 0), 1, 0, "ALICE"});
    terminal().appendEvent({sim::packTimestamp(2024, 12, 31, 23, 59, 59), 7, 123, "BARTHOLOME"});
    terminal().appendEvent({sim::packTimestamp(2025, 1, 1, 0, 0, 5), 255, 42, ""});
    // Three letters, five zeros and two value bytes fill the field of 10. The value lies behind
    // the end of the name, so it appears only in the second form.
    terminal().appendEvent({sim::packTimestamp(2025, 6, 30, 17, 45, 30), 12, 34,
                            std::string("EVE\0\0\0\0\0\x39\x30", 10)});
    // Records are 16 bytes long here, so blocks of 20 end inside records: the first block carries
    // the first record and 4 bytes of the second. The dump has to join blocks without regard to
    // record borders.
    terminal().setDumpBlockSize(20);  // several short blocks
    const std::string binary = folder_.file("events.bin");
    ASSERT_EQ(dump(&vqQEL412DumpEventLog, binary), CYNOR_OK);
    // The dump is raw: the file must equal the store byte for byte before its conversion means
    // anything.
    EXPECT_EQ(readBytes(binary), terminal().store(sim::GcuStore::EventLog));

    const std::string plain = folder_.file("events.txt");
    ASSERT_EQ(convert(&vqQEL412BinToTxt, binary, plain), CYNOR_OK);
    EXPECT_EQ(readText(plain), std::string("2024/03/15 08:30:00    01    00    ALICE\r\n"
                                           "2024/12/31 23:59:59    07    123    BARTHOLOME\r\n"
                                           "2025/01/01 00:00:05    255    42    \r\n"
                                           "2025/06/30 17:45:30    12    34    EVE\r\n"));
    const std::string withValue = folder_.file("events2.txt");
    ASSERT_EQ(convert(&vqQEL412BinToTxt2, binary, withValue), CYNOR_OK);
    // BARTHOLOME fills its field, so its value is made of M (0x4D) and E (0x45): 0x454D = 17741.
    // The empty name of the third record leaves eight spaces before its value.
    EXPECT_EQ(readText(withValue),
              std::string("2024/03/15 08:30:00    01    00    ALICE    00000\r\n"
                          "2024/12/31 23:59:59    07    123    BARTHOLOME    17741\r\n"
                          "2025/01/01 00:00:05    255    42        00000\r\n"
                          "2025/06/30 17:45:30    12    34    EVE    12345\r\n"));
}

}  // namespace
}  // namespace cynor::gcutest
