// Transaction-log exports against the simulated node terminal: polling, raw log reads and the
// walk over the stored log with entries carried from one read to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "cynor.h"
#include "support/frame_bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

// The polling exports and the scripted replies both use this byte, so a fault added for it meets
// the very request the export sends.
constexpr std::uint8_t kPollCommand = 0x21;
constexpr std::uint8_t kLogData = 16;
using Record = CYNORTextLogRecord;

// A record array whose bytes show what the export did not write.
template <std::size_t N>
std::array<Record, N> untouchedRecords() {
    // The array is left uninitialized here because the fill below sets every byte of it, padding
    // included.
    std::array<Record, N> records;
    std::memset(records.data(), 0xEE, sizeof records);
    return records;
}

// Compares the whole object representation, so a single byte written by the export, even a zero,
// makes the record count as touched.
bool untouched(const Record& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](std::uint8_t b) { return b == 0xEE; });
}

// Takes the full 20-byte field rather than a string, so the bytes after the card text are compared
// too and a missing terminator does no harm.
Bytes cardField(const Record& record) { return bytesOf(record.Card, sizeof record.Card); }

// A polling reply: the entry count, then the data given.
Bytes pollingReply(std::uint8_t count, const Bytes& entries) {
    // The count is independent of the entries, which lets a case announce more entries than the
    // reply carries.
    Bytes data{count};
    data.insert(data.end(), entries.begin(), entries.end());
    return shortReply(sim::kNodeWrite, 0, data);
}

// A log-data reply: the command echo and the address, then the log bytes.
Bytes logReply(const Bytes& logBytes) {
    // The address bytes stay 0 whatever address was asked for; the carry test also uses this reply
    // for its read of address 1.
    Bytes data{kLogData, 0x00, 0x00};
    data.insert(data.end(), logBytes.begin(), logBytes.end());
    return shortReply(sim::kNodeWrite, 0, data);
}

TEST_F(NodeExports, PolledEntryBecomesATextRecord) {
    // Flag byte 0x05 is binary 0101: bits 2 and 3 hold 1, reported as Code 2, and bit 0 holds 1,
    // reported as Flag 1.
    ASSERT_TRUE(terminal().recordTransaction(0x05, kMarch15, {0x12, 0x34, 0x5F}));
    auto records = untouchedRecords<3>();
    int count = -1;
    ASSERT_EQ(qelPollingCompress(handle(), kNode, kPollCommand, records.data(), &count, kTimeoutMs),
              CYNOR_OK);
    // Has to run before the second poll below, because onlyRequest() expects exactly one request
    // so far.
    const Request sent = onlyRequest();
    EXPECT_EQ(sent.frameType, sim::kNodePolling);
    EXPECT_EQ(sent.command, kPollCommand);
    ASSERT_EQ(count, 1);
    const Record& r = records[0];
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Flag, 1);
    EXPECT_EQ(bytesOf(r.DateTime, 20), textField("2024/03/15 13:45:09", 20));
    // The card bytes 12 34 5F are read as one digit per half byte, and the F half ends the number:
    // "12345".
    EXPECT_EQ(cardField(r), textField("12345", 20));
    EXPECT_EQ(bytesOf(r.Node, 10), textField("0001", 10));
    EXPECT_EQ(r.Reserved[0], 0);
    EXPECT_EQ(r.Reserved[1], 0);
    EXPECT_TRUE(untouched(records[1]));

    // Each entry is polled once: the next poll finds none and writes no record.
    count = -1;
    // The output starts at the second record, which is still filled with 0xEE, so a record written
    // by an empty poll would show.
    ASSERT_EQ(
        qelPollingCompress(handle(), kNode, kPollCommand, records.data() + 1, &count, kTimeoutMs),
        CYNOR_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(untouched(records[1]));
}

TEST_F(NodeExports, UncompressedPollingCopiesTheRawCardBytes) {
    const Bytes card{0x12, 0x34, 0x5F};
    // Neither 0 nor 2 turns on the digit conversion, so both give the same raw bytes as
    // qelPollingUnCompress.
    for (const int compress : {0, 2}) {
        SCOPED_TRACE(compress);
        // Each round needs a new transaction because the poll of the round before has already
        // taken the last one.
        ASSERT_TRUE(terminal().recordTransaction(0x05, kMarch15, card));
        auto records = untouchedRecords<1>();
        int count = -1;
        ASSERT_EQ(
            qelPolling(handle(), kNode, kPollCommand, records.data(), &count, compress, kTimeoutMs),
            CYNOR_OK);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(cardField(records[0]), padded(card, 20));
    }
    ASSERT_TRUE(terminal().recordTransaction(0x05, kMarch15, card));
    auto records = untouchedRecords<1>();
    int count = -1;
    ASSERT_EQ(
        qelPollingUnCompress(handle(), kNode, kPollCommand, records.data(), &count, kTimeoutMs),
        CYNOR_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cardField(records[0]), padded(card, 20));
}

TEST_F(NodeExports, PolledNodeNumberIsFourHexadecimalDigits) {
    // The entry is stored at node 0xAB while the call below names 0x1AB: just the low byte
    // addresses the terminal, and the record's node text shows that byte as "00AB".
    ASSERT_TRUE(sim().node(0xAB).recordTransaction(0x00, kMarch15, {}));
    auto records = untouchedRecords<1>();
    int count = -1;
    ASSERT_EQ(qelPollingCompress(handle(), 0x1AB, kPollCommand, records.data(), &count, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(bytesOf(records[0].Node, 10), textField("00AB", 10));
    // A flag byte of 0x00 gives Code 1, as codes are reported one above the two stored bits.
    EXPECT_EQ(records[0].Code, 1);
    EXPECT_EQ(records[0].Flag, 0);
    // With no card bytes in the entry the field is all zeros, not left as it was.
    EXPECT_EQ(cardField(records[0]), Bytes(20, 0x00));
}

// How entries convert is the unit tables' (node_log_record_test); these replies test how much
// of a reply the export hands to the conversion.
TEST_F(NodeExports, PollingRepliesOfEveryShape) {
    // The first ten bytes give 20 digits, which fill the Card field to its last byte with no room
    // for a terminator.
    const Bytes twelveCardBytes{0x12, 0x34, 0x56, 0x78, 0x90, 0x12,
                                0x34, 0x56, 0x78, 0x90, 0x11, 0x22};
    // The high half of the flag byte declares how many card bytes follow: 12 in 0xC0, 2 in 0x21
    // and 3 in 0x35. With 5 bytes for flag and timestamp, the entries are 17, 7 and 8 bytes long.
    const Bytes wide = logEntry(0xC0, kMarch15, twelveCardBytes);
    const Bytes next = logEntry(0x21, kMarch15, {0x98, 0x7F});
    const Bytes eight = logEntry(0x35, kMarch15, {0x12, 0x34, 0x5F});
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        // A value of -1 is the one the test puts in count beforehand, so it means the export did
        // not write it.
        int count;
        // The list's length is also the number of records the export may write; the record after
        // them must stay untouched.
        std::vector<const char*> cards;
    };
    const Case cases[] = {
        // Only the first 10 of 12 declared card bytes are converted; the next entry is found
        // 17 bytes on.
        {"12 card bytes",
         pollingReply(2, concat({wide, next})),
         CYNOR_OK,
         2,
         {"12345678901234567890", "987"}},
        // Entries the count announces but the reply does not carry are not decoded.
        {"count beyond the data",
         pollingReply(5, concat({eight, eight})),
         CYNOR_OK,
         2,
         {"12345", "12345"}},
        {"last entry cut short",
         pollingReply(2, concat({eight, Bytes(eight.begin(), eight.end() - 1)})),
         CYNOR_OK,
         1,
         {"12345"}},
        {"length byte 7", pollingReply(0, Bytes(6, 0x00)), CYNOR_E_REPLY_DATA_SHORT, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptReply(kPollCommand, c.reply, sim::kNodePolling);
        // Six records are one more than the largest announced count, 5, so an export that believed
        // the count would still write inside the array and be caught by the untouched check.
        auto records = untouchedRecords<6>();
        int count = -1;
        ASSERT_EQ(
            qelPollingCompress(handle(), kNode, kPollCommand, records.data(), &count, kTimeoutMs),
            c.result);
        ASSERT_EQ(count, c.count);
        for (std::size_t i = 0; i < c.cards.size(); ++i) {
            EXPECT_EQ(cardField(records[i]), textField(c.cards[i], 20)) << i;
            EXPECT_EQ(bytesOf(records[i].DateTime, 20), textField("2024/03/15 13:45:09", 20));
        }
        EXPECT_TRUE(untouched(records[c.cards.size()]));
    }
}

TEST_F(NodeExports, PollingFailuresLeaveCountAlone) {
    // Limited to polling frames, so the status reaches the first call below as CYNOR_E_STATUS3.
    failNext(kPollCommand, 3, sim::kNodePolling);
    auto records = untouchedRecords<1>();
    int count = -1;
    EXPECT_EQ(qelPollingCompress(handle(), kNode, kPollCommand, records.data(), &count, kTimeoutMs),
              CYNOR_E_STATUS3);
    EXPECT_EQ(count, -1);
    // The null record array is refused before anything is sent, which is why the request total
    // below is still the one from the first call.
    EXPECT_EQ(qelPolling(handle(), kNode, kPollCommand, nullptr, &count, 1, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(NodeExports, LogDataIsOnePageOfTheStoredLog) {
    // Thirty entries of 12 bytes take 360 bytes, so the log runs 104 bytes into page 1. Flag byte
    // 0x01 is stored as 0x21 because each entry has two card bytes.
    for (unsigned i = 0; i < 30; ++i) {
        ASSERT_TRUE(terminal().recordTransaction(0x01, kMarch15 + i, {0x12, 0x34}));
    }
    std::array<std::uint8_t, 720> out{};
    int outLength = -1;
    // Just the low 16 bits of the address travel, low byte first: 0x10001 is sent as 01 00, which
    // is page 1.
    ASSERT_EQ(qelGetLogData(handle(), kNode, out.data(), &outLength, 0x10001, 0, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(onlyRequest().command, kLogData);
    EXPECT_EQ(onlyRequest().payload, (Bytes{0x01, 0x00}));
    // The length covers the log bytes alone; the command echo and the two address bytes are not
    // counted.
    ASSERT_EQ(outLength, 256);
    // Page 1 begins inside entry 21 (log bytes 252 to 263: its last timestamp byte, its card and
    // filler), then entry 22; the end marker follows entry 29 at log byte 360.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9),
              Bytes({0x60, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x21}));
    // Index 103 is log byte 359, the last filler byte of entry 29. Filler and end marker are both
    // 0xFF, so the flag byte checked next is what proves where the entry lies.
    EXPECT_EQ(out[360 - 256 - 1], 0xFF);
    // Index 92 is log byte 348, which is 29 * 12, the start of entry 29.
    EXPECT_EQ(out[360 - 256 - 12], 0x21);
    EXPECT_EQ(out[360 - 256], 0xFF);
    EXPECT_EQ(qelGetLogData(handle(), kNode, nullptr, &outLength, 0, 0, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
}

TEST_F(NodeExports, EntryCutAcrossTwoReadsIsCarriedOver) {
    Bytes entries;
    for (std::uint8_t i = 0; i < 5; ++i) {
        // Entry i carries the card bytes 10 and 20 + i in hexadecimal, so its card text is "1020"
        // up to "1024" and its seconds are 9 + i. Either one identifies the entry after
        // conversion.
        const Bytes entry =
            padded(logEntry(0x21, kMarch15 + i, {0x10, static_cast<std::uint8_t>(0x20 + i)}), 12);
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    // 40 bytes: three entries and the first 4 bytes of the fourth.
    scriptReply(kLogData, logReply(Bytes(entries.begin(), entries.begin() + 40)));
    auto records = untouchedRecords<59>();
    // A cut piece is at most one byte short of an entry, so 18 bytes are enough even for the
    // 19-byte uncompressed entries.
    std::array<std::uint8_t, 18> carry;
    carry.fill(0xEE);
    int count = -1;
    int carryLength = -1;
    // The first read has nothing to carry in, and a null pointer is accepted there because the
    // length is 0.
    ASSERT_EQ(qelGetLogRecordCall(handle(), kNode, 0, records.data(), &count, 1, nullptr, 0,
                                  carry.data(), &carryLength, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(carryLength, 4);
    // Three entries use 36 of the 40 bytes; the remaining four are the flag byte and the first
    // three timestamp bytes of the fourth.
    EXPECT_EQ(Bytes(carry.begin(), carry.begin() + 4),
              Bytes(entries.begin() + 36, entries.begin() + 40));
    EXPECT_EQ(cardField(records[2]), textField("1022", 20));
    EXPECT_TRUE(untouched(records[3]));

    // The carried bytes and 20 new ones make two whole entries; the carry buffer is passed as
    // both input and output.
    scriptReply(kLogData, logReply(Bytes(entries.begin() + 40, entries.end())));
    // Refilled so that records left from the first read cannot pass for results of the second.
    records = untouchedRecords<59>();
    ASSERT_EQ(qelGetLogRecordCall(handle(), kNode, 1, records.data(), &count, 1, carry.data(),
                                  carryLength, carry.data(), &carryLength, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(carryLength, 0);
    // This timestamp is joined from both reads, three bytes from the carry and the last one from
    // the new reply. Entry 3 is three seconds after 13:45:09.
    EXPECT_EQ(bytesOf(records[0].DateTime, 20), textField("2024/03/15 13:45:12", 20));
    EXPECT_EQ(cardField(records[0]), textField("1023", 20));
    EXPECT_EQ(cardField(records[1]), textField("1024", 20));
    EXPECT_TRUE(untouched(records[2]));
}

TEST_F(NodeExports, LogReadOutcomes) {
    const Bytes entry = padded(logEntry(0x21, kMarch15, {0x10, 0x20}), 12);
    const Bytes raw = padded(logEntry(0x25, kMarch15, {0xAA, 0xBB}), 19);
    // The marker fills a whole 12-byte entry slot, so the entry placed after it is properly
    // aligned and is skipped because of the marker alone.
    const Bytes marker(12, 0xFF);
    struct Case {
        const char* name;
        Bytes logBytes;
        int compress;
        int result;
        int count;
        int carryLength;
    };
    // In the end marker case the reply is 12 + 12 + 12 + 2 = 38 bytes: one entry is converted, yet
    // the carry is 38 mod 12 = 2 bytes. The 11-byte case fails and leaves both output values at
    // -1.
    const Case cases[] = {
        // Uncompressed entries are 19 bytes: 15 bytes are all carried.
        {"under one uncompressed entry", Bytes(raw.begin(), raw.begin() + 15), 0, CYNOR_OK, 0, 15},
        {"two uncompressed entries", concat({raw, raw}), 0, CYNOR_OK, 2, 0},
        // The end marker stops the conversion; the carry still follows the whole entries.
        {"end marker", concat({entry, marker, entry, Bytes{0x21, 0x49}}), 1, CYNOR_OK, 1, 2},
        {"11 bytes", Bytes(entry.begin(), entry.begin() + 11), 1, CYNOR_E_REPLY_DATA_SHORT, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptReply(kLogData, logReply(c.logBytes));
        auto records = untouchedRecords<59>();
        std::array<std::uint8_t, 18> carry{};
        int count = -1;
        int carryLength = -1;
        ASSERT_EQ(qelGetLogRecordCall(handle(), kNode, 0, records.data(), &count, c.compress,
                                      nullptr, 0, carry.data(), &carryLength, kTimeoutMs),
                  c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(carryLength, c.carryLength);
        // A failed case has count -1, which the clamp turns into index 0, so there the first
        // record must be untouched.
        EXPECT_TRUE(untouched(records[std::max(c.count, 0)]));
    }
}

TEST_F(NodeExports, CarryArgumentsThatCannotHoldAnEntryPieceAreRefused) {
    // The buffers are real and large enough, so a refusal in the loop below can come just from the
    // carry length.
    std::array<Record, 59> records{};
    std::array<std::uint8_t, 19> carry{};
    int count = -1;
    int carryLength = -1;
    struct Case {
        int compress;
        int carryInLength;
        int result;
    };
    // A carry is a piece of an entry, so it must be shorter than one: 12 bytes would already be a
    // whole compressed entry and 19 a whole uncompressed one.
    const Case cases[] = {
        {1, -1, CYNOR_E_PAYLOAD_TOO_LONG},
        {1, 12, CYNOR_E_PAYLOAD_TOO_LONG},
        {0, 19, CYNOR_E_PAYLOAD_TOO_LONG},
        {0, 1000, CYNOR_E_PAYLOAD_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carryInLength);
        EXPECT_EQ(qelGetLogRecordCall(handle(), kNode, 0, records.data(), &count, c.compress,
                                      carry.data(), c.carryInLength, carry.data(), &carryLength,
                                      kTimeoutMs),
                  c.result);
    }
    // A null carry input goes with length 0; here it comes with 3 bytes announced.
    EXPECT_EQ(qelGetLogRecordCall(handle(), kNode, 0, records.data(), &count, 1, nullptr, 3,
                                  carry.data(), &carryLength, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetLogRecordCall(handle(), kNode, 0, nullptr, &count, 1, nullptr, 0, carry.data(),
                                  &carryLength, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetLogRecordCall(handle(), kNode, 0, records.data(), &count, 1, nullptr, 0,
                                  nullptr, &carryLength, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetLogRecord(handle(), kNode, 0, nullptr, &count, 1, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    // None of the refused calls reached the terminal, and none changed the two output values.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(count, -1);
    EXPECT_EQ(carryLength, -1);
}

// Packs a digit text the way the terminal stores compressed card numbers.
Bytes packedCard(const std::string& digits) {
    Bytes card;
    // Two digits go into each byte, the first in the high half. An odd count leaves the last low
    // half at F: "12345" becomes 12 34 5F.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // There is no range check, so the text must hold decimal digits only.
        const auto high = static_cast<std::uint8_t>(digits[i] - '0');
        const auto low =
            i + 1 < digits.size() ? static_cast<std::uint8_t>(digits[i + 1] - '0') : 0x0F;
        card.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return card;
}

// What one converted record should hold. The node text is not part of it because expectRecords()
// compares that with a fixed "0001".
struct Expected {
    int code;
    int flag;
    std::string dateTime;
    Bytes card;  // the Card field
};

// The tests store transactions in the terminal while building the expected list, then read the log
// back page by page with walk() and compare the two in order. A lost, doubled or wrongly joined
// entry shows up as a different size or a shifted record.
class NodeLogWalk : public NodeExports {
protected:
    // Walks the stored log from address 0, carrying cut entries over, until a read converts
    // nothing; returns every record in order.
    std::vector<Record> walk(int compress) {
        std::vector<Record> all;
        std::array<std::uint8_t, 18> carry{};
        int carryLength = 0;
        // The limit ends the loop even if the export never reports an empty read; both tests need
        // far fewer pages.
        for (int address = 0; address < 16; ++address) {
            std::array<Record, 59> records{};
            int count = -1;
            const int result = qelGetLogRecordCall(handle(), kNode, address, records.data(), &count,
                                                   compress, carry.data(), carryLength,
                                                   carry.data(), &carryLength, kTimeoutMs);
            // An ASSERT macro cannot be used in a function that returns a value, so the failure is
            // recorded here and the loop is left by the next line.
            EXPECT_EQ(result, CYNOR_OK);
            if (result != CYNOR_OK || count == 0) break;
            // The records past count are just the zeros of the array and must not be added.
            all.insert(all.end(), records.begin(), records.begin() + count);
        }
        return all;
    }

    void expectRecords(const std::vector<Record>& records, const std::vector<Expected>& expected) {
        // Stops here on a size mismatch, as the loop below indexes both lists with the same i.
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].Code, expected[i].code);
            EXPECT_EQ(records[i].Flag, expected[i].flag);
            EXPECT_EQ(bytesOf(records[i].DateTime, 20),
                      textField(expected[i].dateTime.c_str(), 20));
            EXPECT_EQ(cardField(records[i]), expected[i].card);
            EXPECT_EQ(bytesOf(records[i].Node, 10), textField("0001", 10));
        }
    }

    // The transaction of entry i: every code and flag, a date that changes with i.
    static Expected transaction(unsigned i, std::uint32_t& timestamp, std::uint8_t& flags) {
        // For i = 7 this is (3 << 2) | 1 = 0x0D, expected back as Code 4 and Flag 1.
        flags = static_cast<std::uint8_t>(((i % 4) << 2) | (i % 2));
        const unsigned minute = i % 60;
        // Days stay within 1 to 28, so the date is valid for any i. Entry 49 gives day 22 and
        // minute 49.
        const unsigned day = 1 + i % 28;
        timestamp = packedTimestamp(25, 11, day, 8, minute, 30);
        char text[20];
        std::snprintf(text, sizeof text, "2025/11/%02u 08:%02u:30", day, minute);
        // The card is left empty for the caller to fill, because its expected form depends on the
        // log mode.
        return Expected{static_cast<int>(i % 4) + 1, static_cast<int>(i % 2), text, {}};
    }
};

TEST_F(NodeLogWalk, CompressedLogIsReadWholeExactlyOnce) {
    std::vector<Expected> expected;
    // Read with the carry, the three pages yield 21, 21 and 8 entries; the end marker stops the
    // third, and the next read converts nothing and ends the walk.
    for (unsigned i = 0; i < 50; ++i) {
        std::uint32_t timestamp = 0;
        std::uint8_t flags = 0;
        Expected e = transaction(i, timestamp, flags);
        // The numbers have seven digits and substr stops at the end of the text, so card lengths
        // run from 1 to 7 digits. Entry 5 is 1039595 cut to "103959".
        const std::string digits = std::to_string(1000000 + i * 7919).substr(0, 1 + i % 14);
        ASSERT_TRUE(terminal().recordTransaction(flags, timestamp, packedCard(digits)));
        e.card = textField(digits.c_str(), 20);
        expected.push_back(e);
    }
    // 50 entries of 12 bytes span three 256-byte pages, cut inside entries 21 and 42.
    expectRecords(walk(1), expected);
}

TEST_F(NodeLogWalk, UncompressedLogIsReadWholeExactlyOnce) {
    // Must come before the transactions are recorded, because changing the mode empties the stored
    // log.
    terminal().setLogMode(sim::NodeLog::Mode::Uncompressed);
    std::vector<Expected> expected;
    for (unsigned i = 0; i < 30; ++i) {
        std::uint32_t timestamp = 0;
        std::uint8_t flags = 0;
        Expected e = transaction(i, timestamp, flags);
        // Lengths run from 0 to 14 bytes, and 14 is the most an uncompressed entry can hold.
        Bytes card(i % 15);
        for (std::size_t b = 0; b < card.size(); ++b)
            card[b] = static_cast<std::uint8_t>(i * 16 + b);
        ASSERT_TRUE(terminal().recordTransaction(flags, timestamp, card));
        e.card = padded(card, 20);
        expected.push_back(e);
    }
    // The first page holds 13 entries and 9 bytes over. The second has 9 + 256 = 265 bytes, again
    // 13 entries, and leaves 18, which fills the carry buffer completely. The third brings the
    // last 4 entries.
    expectRecords(walk(0), expected);

    // Without a carry, a read converts only the entries it holds whole: 13 in the first page.
    std::array<Record, 38> records{};
    int count = -1;
    ASSERT_EQ(qelGetLogRecord(handle(), kNode, 0, records.data(), &count, 0, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(count, 13);
    // Record 12 is the last whole entry of the page, at bytes 228 to 246; the 9 bytes after it are
    // not reported.
    EXPECT_EQ(cardField(records[12]), expected[12].card);
}

}  // namespace
}  // namespace cynor::test
