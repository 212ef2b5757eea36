// Clock, memory, version and maintenance exports against the simulated node terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "cynor.h"
#include "node/erase_code.h"
#include "support/frame_bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

using ClockBytes = sim::NodeClock::Bytes;
using sim::NodeClock;

// Runs the clock, memory, version and maintenance exports against the simulated node terminal and
// checks results, output buffers, the frames sent and the terminal's state. A clock travels as
// seven bytes whose hexadecimal digits are the digits of the texts, so this one reads 2024-03-15,
// weekday 5, 13:45:09. A memory read takes two exchanges with command 11: a write frame names the
// range, then an empty read frame fetches it, and the version export works the same way. Tests
// that prepare the terminal through exports clear the received frames before they look at the next
// request.
constexpr ClockBytes kMarch15Clock{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09};

// Starts each clock test from the same known time. The tests compare the seconds exactly, so the
// clock is set in its fixed mode, and the base SetUp runs before the terminal is used.
class NodeClockExports : public NodeExports {
protected:
    void SetUp() override {
        NodeExports::SetUp();
        terminal().setClock(kMarch15Clock, NodeClock::Mode::Fixed);
    }
};

TEST_F(NodeClockExports, TextsReadBackAreAcceptedAndSetTheSameClock) {
    // Nine date characters and six time characters, each with room for the NUL. The date is the
    // century 20, then year, month and day with two digits each, then a single weekday digit.
    char date[10] = {};
    char time[7] = {};
    ASSERT_EQ(qelGetDateTime(handle(), kNode, date, time, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "202403155");
    EXPECT_STREQ(time, "134509");
    EXPECT_EQ(onlyRequest().frameType, sim::kNodeRead);
    EXPECT_EQ(onlyRequest().command, 1);

    // Moves the terminal to a different time first; otherwise the final clock comparison would
    // hold even if the set request changed nothing.
    terminal().setClock({0x25, 0x12, 0x31, 0x03, 0x23, 0x59, 0x58}, NodeClock::Mode::Fixed);
    sim().clearReceived();
    ASSERT_EQ(qelSetDateTime(handle(), kNode, date, time, kTimeoutMs), CYNOR_OK);
    const Request set = onlyRequest();
    EXPECT_EQ(set.frameType, sim::kNodeWrite);
    EXPECT_EQ(set.command, 1);
    // The two century characters are dropped, so nine date and six time characters become 4 + 3
    // bytes.
    EXPECT_EQ(set.payload, Bytes(kMarch15Clock.begin(), kMarch15Clock.end()));
    EXPECT_EQ(terminal().clock(), kMarch15Clock);
}

// The reading of the texts is the unit table's (clock_text_test); over the wire go one case
// of it and texts that end before the export's limits.
TEST_F(NodeClockExports, SetTextsAreReadAsHexadecimalPiecesUpToTheirEnd) {
    struct Case {
        const char* date;
        const char* time;
        Bytes payload;
    };
    const Case cases[] = {
        // The century characters are not read; lower case counts as hexadecimal.
        {"xx1a0B2c7", "1a0f3E", {0x1A, 0x0B, 0x2C, 0x07, 0x1A, 0x0F, 0x3E}},
        // Pieces the texts do not reach count as 0.
        {"2024", "12", {0x24, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00}},
    };
    // In the first case the pieces of the date after xx are 1a, 0B, 2c and 7; the last has one
    // digit and becomes 0x07. In the second, 2024 yields 0x24 for the year and nothing for month,
    // day and weekday.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " / " + c.time);
        sim().clearReceived();
        ASSERT_EQ(qelSetDateTime(handle(), kNode, c.date, c.time, kTimeoutMs), CYNOR_OK);
        EXPECT_EQ(onlyRequest().payload, c.payload);
    }
}

TEST_F(NodeClockExports, WideWeekdayTakesTwoDigitsAndElevenBytes) {
    // Weekday byte 0x12 does not fit one digit, so the date text grows to ten characters and its
    // NUL takes the eleventh byte. A caller's date buffer needs that room for such a weekday.
    terminal().setClock({0x24, 0x03, 0x15, 0x12, 0x13, 0x45, 0x09}, NodeClock::Mode::Fixed);
    std::array<char, 12> date;
    date.fill('#');
    char time[7] = {};
    ASSERT_EQ(qelGetDateTime(handle(), kNode, date.data(), time, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date.data(), "2024031512");
    // The twelfth byte lies just past the NUL and has to keep its fill character.
    EXPECT_EQ(date[11], '#');
}

TEST_F(NodeClockExports, FailedReadWritesNeitherText) {
    // The next command 1 is answered with status 3. Counting the fill characters afterwards shows
    // that not even a terminating NUL was written to either buffer.
    failNext(1, 3);
    std::array<char, 10> date;
    std::array<char, 7> time;
    date.fill('#');
    time.fill('#');
    EXPECT_EQ(qelGetDateTime(handle(), kNode, date.data(), time.data(), kTimeoutMs),
              CYNOR_E_STATUS3);
    EXPECT_EQ(std::count(date.begin(), date.end(), '#'), 10);
    EXPECT_EQ(std::count(time.begin(), time.end(), '#'), 7);
}

TEST_F(NodeClockExports, MissingTextsAreRefusedBeforeAnythingIsSent) {
    char text[10] = {};
    // Each text is left out in turn, for reading and for setting, since both exports need both
    // pointers.
    EXPECT_EQ(qelGetDateTime(handle(), kNode, nullptr, text, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetDateTime(handle(), kNode, text, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelSetDateTime(handle(), kNode, nullptr, "134509", kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelSetDateTime(handle(), kNode, "202403155", nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());
}

TEST_F(NodeExports, MemoryReadNamesTheRangeThenReadsIt) {
    terminal().setMemory(0x2345, counting(20, 0x40));
    std::array<std::uint8_t, 254> out{};
    int outLength = -1;
    // The address goes out as its low 16 bits, low byte first: 0x12345 becomes 0x45, 0x23, and so
    // reads what was stored at 0x2345. The fourth payload byte is the count.
    ASSERT_EQ(qelGetMemoryData(handle(), kNode, out.data(), &outLength, 0x12345, 20, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(outLength, 20);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), counting(20, 0x40));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].frameType, sim::kNodeWrite);
    EXPECT_EQ(sent[0].command, 11);
    EXPECT_EQ(sent[0].payload, (Bytes{0x45, 0x23, 0x00, 20}));
    EXPECT_EQ(sent[1].frameType, sim::kNodeRead);
    EXPECT_EQ(sent[1].command, 11);
    // The read frame names no range of its own; the terminal answers for the range given in the
    // write frame, so the order of the two frames matters.
    EXPECT_TRUE(sent[1].payload.empty());
}

TEST_F(NodeExports, MemoryCountOf256IsSentAsZero) {
    std::array<std::uint8_t, 254> out{};
    int outLength = -1;
    ASSERT_EQ(qelGetMemoryData(handle(), kNode, out.data(), &outLength, 0x0100, 256, kTimeoutMs),
              CYNOR_OK);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // The address 0x0100 gives 0x00, 0x01, and the count 256 keeps only its low byte, 0.
    EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x01, 0x00, 0x00}));
    // 256 bytes and the command echo make a data area of 257, whose length byte reads 1: the
    // reply announces no data.
    EXPECT_EQ(outLength, 0);
}

TEST_F(NodeExports, FailedMemoryRequestSendsNoReadFrame) {
    // The failure hits the first exchange, the write frame that names the range. Without an
    // accepted range there is nothing to fetch, so the export stops there.
    failNext(11, 2);
    std::array<std::uint8_t, 254> out{};
    int outLength = -1;
    EXPECT_EQ(qelGetMemoryData(handle(), kNode, out.data(), &outLength, 0, 10, kTimeoutMs),
              CYNOR_E_CRC_OR_STATUS2);
    EXPECT_EQ(onlyRequest().frameType, sim::kNodeWrite);
    // The rejected reply: 13 framing bytes and the command echo.
    EXPECT_EQ(outLength, 14);
}

TEST_F(NodeExports, MemoryReadOutcomesFollowTheReadReply) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        int outLength;
    };
    // The announced length includes the command echo: 3 means two data bytes, and 0 means none
    // although two follow. A rejected reply reports its whole size instead, 13 framing bytes plus
    // 3, which is 16.
    const Case cases[] = {
        {"length byte 0", shortReply(sim::kNodeWrite, 0, 0, {11, 0xAA, 0xBB}), CYNOR_OK, 0},
        {"length byte 3", shortReply(sim::kNodeWrite, 0, 3, {11, 0xAA, 0xBB}), CYNOR_OK, 2},
        {"status 4", shortReply(sim::kNodeWrite, 4, {11, 0xAA, 0xBB}), CYNOR_E_STATUS4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script applies to the read frame alone, so the write frame before it still gets the
        // terminal's normal answer.
        scriptReply(11, c.reply, sim::kNodeRead);
        std::array<std::uint8_t, 254> out{};
        int outLength = -1;
        EXPECT_EQ(qelGetMemoryData(handle(), kNode, out.data(), &outLength, 0, 2, kTimeoutMs),
                  c.result);
        EXPECT_EQ(outLength, c.outLength);
        // The status 4 case also leaves a length above zero, but that length counts the rejected
        // frame and not copied data, so the bytes are checked for a successful read only.
        if (c.result == CYNOR_OK && c.outLength == 2) {
            EXPECT_EQ(out[0], 0xAA);
            EXPECT_EQ(out[1], 0xBB);
        }
    }
}

TEST_F(NodeExports, MemoryWriteStoresCountBytesAtTheAddress) {
    const Bytes data = counting(256, 0x10);
    // Of 0x1FF00 the low 16 bits remain, 0xFF00, and 256 bytes from there end exactly at the top
    // of the 64 KiB range. The payload is four header bytes plus the data, 260 in all, with the
    // count byte sent as 0.
    ASSERT_EQ(qelSetMemoryData(handle(), kNode, data.data(), 0x1FF00, 256, kTimeoutMs), CYNOR_OK);
    const Request sent = onlyRequest();
    EXPECT_EQ(sent.command, 12);
    ASSERT_EQ(sent.payload.size(), 260u);
    EXPECT_EQ(Bytes(sent.payload.begin(), sent.payload.begin() + 4), (Bytes{0x00, 0xFF, 0, 0}));
    EXPECT_EQ(terminal().memory(0xFF00, 256), data);

    sim().clearReceived();
    // A short write shows the header with a plain count: address 0x0005 low byte first, a zero,
    // the count 3, then just the first three bytes of the array.
    ASSERT_EQ(qelSetMemoryData(handle(), kNode, data.data(), 0x0005, 3, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload, (Bytes{0x05, 0x00, 0x00, 0x03, 0x10, 0x11, 0x12}));
    EXPECT_EQ(terminal().memory(0x0005, 3), (Bytes{0x10, 0x11, 0x12}));
}

TEST_F(NodeExports, MemoryArgumentsThatCannotBeSentAreRefused) {
    const Bytes data(300, 0x55);
    std::array<std::uint8_t, 254> out{};
    // A count of 0 cannot be sent, because a count byte of 0 already stands for 256. That leaves 1
    // to 256 as the accepted range, and the next two calls probe both sides of it.
    EXPECT_EQ(qelSetMemoryData(handle(), kNode, data.data(), 0, 0, kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelSetMemoryData(handle(), kNode, data.data(), 0, -1, kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelSetMemoryData(handle(), kNode, data.data(), 0, 257, kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelSetMemoryData(handle(), kNode, nullptr, 0, 4, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetMemoryData(handle(), kNode, nullptr, nullptr, 0, 4, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetVersion(handle(), kNode, nullptr, 0), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());
    // A NULL length is simply not written.
    EXPECT_EQ(qelGetMemoryData(handle(), kNode, out.data(), nullptr, 0, 4, kTimeoutMs), CYNOR_OK);
}

TEST_F(NodeExports, VersionRecordIsTenCharactersFromMemory) {
    // The record is not copied as it stands: 0x41 and 0x42 show up as the letters A and B, while
    // the values 2 and 5 become digit characters.
    terminal().setMemory(0, {0x00, 0x41, 0, 0, 0, 0, 0, 0x42, 0x02, 0x05});
    std::array<char, 12> version;
    version.fill('#');
    ASSERT_EQ(qelGetVersion(handle(), kNode, version.data(), 0), CYNOR_OK);
    // The export writes exactly ten characters and no NUL, so the string is built with an explicit
    // length and the eleventh byte must keep its fill character.
    EXPECT_EQ(std::string(version.data(), 10), "QEL4A0 B25");
    EXPECT_EQ(version[10], '#');
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x00, 0x00, 10}));
}

TEST_F(NodeExports, VersionFailureWritesNothing) {
    // Restricted to the read frame, the failure comes after the range was accepted, at the last
    // point before the text would be written.
    failNext(11, 3, sim::kNodeRead);
    std::array<char, 10> version;
    version.fill('#');
    EXPECT_EQ(qelGetVersion(handle(), kNode, version.data(), 0), CYNOR_E_STATUS3);
    EXPECT_EQ(std::count(version.begin(), version.end(), '#'), 10);
}

TEST_F(NodeExports, EraseSendsTheCodeTheTerminalAccepts) {
    // The library and the simulator each define the code; if one changes without the other, this
    // comparison names the cause before the export fails.
    EXPECT_EQ(node::kEraseFlashCode, sim::NodeTerminal::kEraseFlashCode);
    // A log entry and a card are stored first, so that the empty lists after the erase prove
    // something.
    ASSERT_TRUE(terminal().recordTransaction(0x01, kMarch15, {0x12, 0x34}));
    const std::uint8_t card[] = {0x01, 0x02};
    ASSERT_EQ(qelAddCard(handle(), kNode, card, 2, kTimeoutMs), CYNOR_OK);
    sim().clearReceived();

    ASSERT_EQ(qelEraseFlash(handle(), kNode, kTimeoutMs), CYNOR_OK);
    const Request sent = onlyRequest();
    EXPECT_EQ(sent.frameType, sim::kNodeWrite);
    EXPECT_EQ(sent.command, 20);
    EXPECT_EQ(sent.payload, Bytes(node::kEraseFlashCode.begin(), node::kEraseFlashCode.end()));
    EXPECT_EQ(terminal().eraseCount(), 1);
    EXPECT_TRUE(terminal().cards().empty());
    EXPECT_TRUE(terminal().storedLogEntries().empty());

    // Any other code is refused.
    const std::uint8_t wrong[] = {0x00, 0x00, 0x00, 0x00};
    std::array<std::uint8_t, 64> reply{};
    int replyLength = 30;
    EXPECT_EQ(
        qelHWWriteCommand(handle(), kNode, 20, wrong, 4, reply.data(), &replyLength, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    // The count has not moved since the successful erase, so the refused command erased nothing.
    EXPECT_EQ(terminal().eraseCount(), 1);
}

TEST_F(NodeExports, MaintenanceCommandsSendBareWriteFrames) {
    ASSERT_TRUE(terminal().recordTransaction(0x01, kMarch15, {0x12}));
    const std::uint8_t card[] = {0x07};
    ASSERT_EQ(qelAddCard(handle(), kNode, card, 1, kTimeoutMs), CYNOR_OK);
    sim().clearReceived();

    ASSERT_EQ(qelDeleteAllLog(handle(), kNode, kTimeoutMs), CYNOR_OK);
    EXPECT_TRUE(terminal().storedLogEntries().empty());
    // Deleting the log leaves the card in place; the card goes with its own command next.
    EXPECT_EQ(terminal().cards().size(), 1u);
    ASSERT_EQ(qelDeleteAllCard(handle(), kNode, kTimeoutMs), CYNOR_OK);
    EXPECT_TRUE(terminal().cards().empty());
    ASSERT_EQ(qelRestartSet(handle(), kNode, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(terminal().restartSetCount(), 1);

    // The raw frames are examined here instead of parsed requests, because the point is their
    // size: 13 bytes is the framing alone, with no payload.
    const auto sent = sim().receivedFrames();
    // In the order of the calls above: log, cards, restart set. The command sits in byte 9 of a
    // frame and the frame type in byte 6.
    const std::uint8_t commands[] = {8, 7, 9};
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(sent[i].size(), 13u);
        EXPECT_EQ(sent[i][6], sim::kNodeWrite);
        EXPECT_EQ(sent[i][7], 0xFE);
        EXPECT_EQ(sent[i][8], 0x01);
        EXPECT_EQ(sent[i][9], commands[i]);
    }

    // A refusal by the terminal reaches the caller of a bare command as well, with status 1 mapped
    // to its result code.
    failNext(7, 1);
    EXPECT_EQ(qelDeleteAllCard(handle(), kNode, kTimeoutMs), CYNOR_E_STATUS1_OR_BAD_NAME);
}

}  // namespace
}  // namespace cynor::test
