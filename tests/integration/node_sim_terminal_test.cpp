// The simulated node terminal on its own: requests handed to it directly, state read back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "node_terminal.h"
#include "support/frame_bytes.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;
using test::Bytes;

// A request to node 1.
Request request(std::uint8_t type, std::uint8_t command, Bytes payload = {}) {
    return test::parsedRequest(Family::Node, type, command, std::move(payload));
}

// A node reply's data area: the command echo, then the data.
Bytes withEcho(std::uint8_t command, const Bytes& data) { return test::concat({{command}, data}); }

TEST(NodeSimTerminal, TickingClockRollsTheDateAndWeekdayOver) {
    NodeTerminal terminal(1);
    // The bytes are year, month, day, weekday, hour, minute and second, with two decimal digits in
    // each. As 2024 is a leap year, one second after this comes 29 February, weekday 4.
    terminal.setClock({0x24, 0x02, 0x28, 0x03, 0x23, 0x59, 0x59}, NodeClock::Mode::Ticking);
    std::this_thread::sleep_for(milliseconds(1100));
    // The seconds byte is not checked below, because the sleep may last longer than asked and let
    // more than one second pass.
    const NodeClock::Bytes now = terminal.clock();
    EXPECT_EQ(now[0], 0x24);
    EXPECT_EQ(now[1], 0x02);
    EXPECT_EQ(now[2], 0x29);
    EXPECT_EQ(now[3], 0x04);
    EXPECT_EQ(now[4], 0x00);
    EXPECT_EQ(now[5], 0x00);

    // A fixed clock, and a ticking one whose bytes are no valid date, keep what was set.
    const NodeClock::Bytes fixed{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09};
    terminal.setClock(fixed, NodeClock::Mode::Fixed);
    // Month 0x13 makes this no valid date.
    const NodeClock::Bytes invalid{0x24, 0x13, 0x15, 0x05, 0x13, 0x45, 0x09};
    // A second terminal lets both clocks sit through the same sleep.
    NodeTerminal other(2);
    other.setClock(invalid, NodeClock::Mode::Ticking);
    std::this_thread::sleep_for(milliseconds(1100));
    EXPECT_EQ(terminal.clock(), fixed);
    EXPECT_EQ(other.clock(), invalid);
}

TEST(NodeSimTerminal, ClockCommand) {
    NodeTerminal terminal(1);
    terminal.setClock({1, 2, 3, 4, 5, 6, 7}, NodeClock::Mode::Fixed);
    // The reply puts the command echo before the seven clock bytes.
    EXPECT_EQ(terminal.handle(request(kNodeRead, 1)).data, (Bytes{1, 1, 2, 3, 4, 5, 6, 7}));
    const Reply set =
        terminal.handle(request(kNodeWrite, 1, {0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}));
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(terminal.clock(), (NodeClock::Bytes{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}));
    // A set request with a single byte instead of seven is refused.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 1, {0x24})).status, 1);
}

TEST(NodeSimTerminal, MemoryRequestNamesWhatTheReadReturns) {
    NodeTerminal terminal(1);
    // No range named yet: no data.
    EXPECT_EQ(terminal.handle(request(kNodeRead, 11)).data, (Bytes{11}));
    // The default version bytes.
    EXPECT_EQ(terminal.memory(0, 10), Bytes(NodeTerminal::kDefaultVersionBytes.begin(),
                                            NodeTerminal::kDefaultVersionBytes.end()));

    const Bytes data = test::counting(256);
    // The request header is the address, low byte first, then a zero and the length. Here that is
    // address 0xFF80 and length 0, which stands for 256 bytes.
    Bytes write{0x80, 0xFF, 0x00, 0x00};
    write.insert(write.end(), data.begin(), data.end());
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 12, write)).status, 0);
    // Addresses wrap within 64 KiB.
    EXPECT_EQ(terminal.memory(0xFF80, 128), Bytes(data.begin(), data.begin() + 128));
    // The second half of the data lands at address 0, after the wrap.
    EXPECT_EQ(terminal.memory(0x0000, 128), Bytes(data.begin() + 128, data.end()));

    // Naming a range returns just the echo; the bytes come with the read request that follows.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 11, {0x80, 0xFF, 0x00, 0x00})).data, (Bytes{11}));
    EXPECT_EQ(terminal.handle(request(kNodeRead, 11)).data, withEcho(11, data));
    // Address 0xFF82 is two bytes into the data written above, which count up from 0, so the read
    // gives 2 and 3.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 11, {0x82, 0xFF, 0x00, 0x02})).status, 0);
    EXPECT_EQ(terminal.handle(request(kNodeRead, 11)).data, (Bytes{11, 2, 3}));

    EXPECT_EQ(terminal.handle(request(kNodeWrite, 11, {0x00, 0x00})).status, 1);
    // The header announces two bytes but one follows, so the write is refused.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 12, {0x00, 0x00, 0x00, 0x02, 0xAA})).status, 1);
}

TEST(NodeSimTerminal, CardListAndCardMemory) {
    NodeTerminal terminal(1);
    // Four card bytes filled up with 0xFF to 14, one of the two sizes the add command takes; the
    // other is 7.
    const Bytes raw{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF,
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 4, raw)).status, 0);
    // Adding the same card again succeeds but does not store it twice, as the list checked below
    // shows.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 4, raw)).status, 0);
    EXPECT_EQ(
        terminal.handle(request(kNodeWrite, 4, {0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF})).status,
        0);
    EXPECT_EQ(terminal.cards(), (std::vector<Bytes>{{1, 2, 3, 4}, {0x12, 0x34, 0x5F}}));
    // Other sizes and filler alone are refused.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 4, {1, 2, 3})).status, 1);
    // Seven bytes is an accepted size, so this is refused for holding no card at all.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 4, Bytes(7, 0xFF))).status, 1);

    const Reply page = terminal.handle(request(kNodeWrite, 15, {0x00, 0x00}));
    // The three extra bytes are the command echo and the two address bytes.
    ASSERT_EQ(page.data.size(), 3u + NodeCardList::kPageSize);
    EXPECT_EQ(Bytes(page.data.begin(), page.data.begin() + 3), (Bytes{15, 0x00, 0x00}));
    EXPECT_EQ(Bytes(page.data.begin() + 3, page.data.end()), terminal.cardMemoryPage(0));
    // A slot is 16 bytes: the 14 card bytes as they were sent, then 04 00.
    Bytes firstSlot(raw);
    firstSlot.insert(firstSlot.end(), {0x04, 0x00});
    EXPECT_EQ(Bytes(page.data.begin() + 3, page.data.begin() + 19), firstSlot);
    EXPECT_EQ(page.data.back(), 0xFF);

    // Deleting takes the exact card bytes, with or without filler.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 6, {1, 2, 3})).status, 1);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 6, {1, 2, 3, 4})).status, 0);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 6, {0x12, 0x34, 0x5F, 0xFF})).status, 0);
    EXPECT_TRUE(terminal.cards().empty());
}

TEST(NodeSimTerminal, CardMemoryPagesHoldNineteenCardsAndTheListHasAnEnd) {
    NodeTerminal terminal(1);
    for (std::size_t i = 0; i < NodeCardList::kMaxCards; ++i) {
        // The closing 0x00 keeps the cards distinct: trailing 0xFF bytes count as filler, so
        // without it card 255, 00 FF, would lose its second byte.
        Bytes card{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x00};
        card.resize(7, 0xFF);
        ASSERT_EQ(terminal.handle(request(kNodeWrite, 4, card)).status, 0);
    }
    // The list is full now, so one more card that is not yet in it gets status 3.
    EXPECT_EQ(
        terminal.handle(request(kNodeWrite, 4, {0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).status,
        3);
    const Bytes page1 = terminal.cardMemoryPage(1);
    // Page 0 holds cards 0 to 18, so page 1 begins with card 19.
    EXPECT_EQ(Bytes(page1.begin(), page1.begin() + 3), (Bytes{0x00, 19, 0x00}));
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 7)).status, 0);
    EXPECT_TRUE(terminal.cards().empty());
    EXPECT_EQ(terminal.cardMemoryPage(0), Bytes(NodeCardList::kPageSize, 0xFF));
}

TEST(NodeSimTerminal, StoredLogPagesInBothModes) {
    NodeTerminal terminal(1);
    ASSERT_TRUE(terminal.recordTransaction(0x05, 0x60DEDB49, {0x12, 0x34, 0x5F}));
    ASSERT_TRUE(terminal.recordTransaction(0x01, 0x60DEDB4A, {}));
    // A 12-byte entry has 7 bytes left after flag and timestamp, so 8 card bytes do not fit.
    EXPECT_FALSE(terminal.recordTransaction(0x01, 0, Bytes(8, 0x11)));
    const Reply page = terminal.handle(request(kNodeWrite, 16, {0x00, 0x00}));
    ASSERT_EQ(page.data.size(), 3u + NodeLog::kPageSize);
    // The terminal writes the card length into the high half of the flag byte: 0x05 with three
    // card bytes becomes 0x35, and 0x01 with none stays 0x01. Both entries are filled to 12 bytes,
    // and the marker follows at byte 24.
    const Bytes expected{0x35, 0x49, 0xDB, 0xDE, 0x60,
                         0x12, 0x34, 0x5F, 0xFF, 0xFF,
                         0xFF, 0xFF, 0x01, 0x4A, 0xDB,
                         0xDE, 0x60, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, NodeLog::kEndMarker};
    EXPECT_EQ(Bytes(page.data.begin() + 3, page.data.begin() + 3 + 25), expected);

    // Changing the mode drops the stored entries, so the log never mixes the two entry sizes.
    terminal.setLogMode(NodeLog::Mode::Uncompressed);
    EXPECT_TRUE(terminal.storedLogEntries().empty());
    // Fourteen card bytes are the most for a 19-byte entry, and their count shows below as 0xE0.
    ASSERT_TRUE(terminal.recordTransaction(0x00, 0, Bytes(14, 0x22)));
    EXPECT_FALSE(terminal.recordTransaction(0x00, 0, Bytes(15, 0x22)));
    const Bytes raw = terminal.handle(request(kNodeWrite, 16, {0x00, 0x00})).data;
    EXPECT_EQ(raw[3], 0xE0);
    EXPECT_EQ(raw[3 + 19], NodeLog::kEndMarker);

    // Past the log memory a read carries no log bytes.
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 16, {0x00, 0x01})).data, (Bytes{16, 0x00, 0x01}));
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 16, {0x00})).status, 1);
}

TEST(NodeSimTerminal, LogMemoryFillsUp) {
    NodeTerminal terminal(1);
    // Counts the accepted entries; the bound in the loop below stops the test from running on if
    // the log never filled up.
    std::size_t stored = 0;
    while (terminal.recordTransaction(0x00, 0, {0x12}) && stored < 10000) ++stored;
    // Room for the end marker stays.
    EXPECT_EQ(stored, (NodeLog::kMemorySize - 1) / NodeLog::kCompressedStride);
    const Bytes last = terminal.handle(request(kNodeWrite, 16, {0xFF, 0x00})).data;
    // The marker sits right behind the last entry, at stored * 12. The remainder gives its place
    // within the page, so this check needs the marker to fall in page 0xFF.
    EXPECT_EQ(last[3 + (stored * 12) % 256], NodeLog::kEndMarker);
}

TEST(NodeSimTerminal, PollingAnswersEachEntryOnceOldestFirst) {
    NodeTerminal terminal(1);
    // An empty poll still carries a data area of 8 bytes.
    EXPECT_EQ(terminal.handle(request(kNodePolling, 0x21)).data, Bytes(8, 0x00));
    // The index serves as timestamp, so each polled entry shows its place in the order. All of
    // them stay below 256 and fit the lowest timestamp byte.
    for (std::uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(terminal.recordTransaction(0x01, i, {0x12, 0x34, 0x5F}));
    }
    std::uint32_t next = 0;
    std::vector<std::size_t> counts;
    while (true) {
        const Bytes data = terminal.handle(request(kNodePolling, 0x21)).data;
        ASSERT_LE(data.size(), NodeLog::kMaxPollData);
        // A count of 0 is what ends the loop, once every entry has been handed out.
        if (data[0] == 0) break;
        counts.push_back(data[0]);
        // Polled entries are not filled up as stored ones are: 5 bytes and three card bytes make
        // 8, so a full reply of 30 entries has 241 bytes.
        ASSERT_EQ(data.size(), 1u + 8u * data[0]);
        for (std::size_t e = 0; e < data[0]; ++e) {
            EXPECT_EQ(data[1 + 8 * e], 0x31);
            EXPECT_EQ(data[2 + 8 * e], static_cast<std::uint8_t>(next++));
        }
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{30, 30, 30, 10}));
    EXPECT_EQ(next, 100u);
    // The stored log keeps them all.
    EXPECT_EQ(terminal.storedLogEntries().size(), 100u);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 8)).status, 0);
    EXPECT_TRUE(terminal.storedLogEntries().empty());
}

TEST(NodeSimTerminal, EraseAcceptsOnlyItsCode) {
    NodeTerminal terminal(1);
    ASSERT_TRUE(terminal.recordTransaction(0x00, 0, {0x12}));
    const Bytes code(NodeTerminal::kEraseFlashCode.begin(), NodeTerminal::kEraseFlashCode.end());
    Bytes wrong = code;
    // One flipped bit shows that the whole code is compared, not just its length or first bytes.
    wrong[3] ^= 0x01;
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 20, wrong)).status, 1);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 20, {})).status, 1);
    EXPECT_EQ(terminal.storedLogEntries().size(), 1u);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 20, code)).status, 0);
    EXPECT_TRUE(terminal.storedLogEntries().empty());
    // Erasing also drops the entry that was still waiting to be polled.
    EXPECT_EQ(terminal.pendingPollEntries(), 0u);
    // The two refused requests are not counted.
    EXPECT_EQ(terminal.eraseCount(), 1);
}

// Commands the terminal does not know get status 2 with the command byte alone; the simulator's
// echo command 0x7E answers with the command byte and the payload.
TEST(NodeSimTerminal, UnknownCommandsGetStatusTwoAndTheEchoCommandEchoes) {
    struct Case {
        const char* name;
        std::uint8_t frameType;
        std::uint8_t command;
        Bytes payload;
        std::uint8_t status;
        Bytes data;
    };
    const Case cases[] = {
        {"write, unknown command", kNodeWrite, 0x42, {7, 8, 9}, 2, {0x42}},
        {"read, unknown command", kNodeRead, 0x42, {}, 2, {0x42}},
        {"read, command 0", kNodeRead, 0x00, {}, 2, {0x00}},
        {"write, command 0xFF", kNodeWrite, 0xFF, {1}, 2, {0xFF}},
        {"write, echo", kNodeWrite, NodeTerminal::kEchoCommand, {7, 8, 9}, 0, {0x7E, 7, 8, 9}},
        {"read, echo", kNodeRead, NodeTerminal::kEchoCommand, {}, 0, {0x7E}},
        {"restart, any command", kNodeRestart, 0x42, {}, 0, {0x42}},
    };
    for (const Case& c : cases) {
        // A new terminal for each case keeps the state left by one request from reaching the next.
        NodeTerminal terminal(1);
        const Reply reply = terminal.handle(request(c.frameType, c.command, c.payload));
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.data, c.data) << c.name;
    }
}

TEST(NodeSimTerminal, RestartsAndRestartSetsAreCounted) {
    NodeTerminal terminal(1);
    EXPECT_EQ(terminal.handle(request(kNodeWrite, 9)).data, (Bytes{9}));
    // The restart-set command and the restart frame below are different requests, each with its
    // own counter.
    EXPECT_EQ(terminal.restartSetCount(), 1);
    EXPECT_EQ(terminal.handle(request(kNodeRestart, 0)).status, 0);
    EXPECT_EQ(terminal.restartCount(), 1);
}

}  // namespace
}  // namespace cynor::sim
