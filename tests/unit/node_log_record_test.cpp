// Log entries to text records, the polled-entry walk and the stored-entry walk with its carry.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "node/log_record.h"
#include "support/records.h"

namespace cynor::node {
namespace {

using test::Bytes;
using test::bytesOf;
using test::kMarch15;  // 2024/03/15 13:45:09
using test::logEntry;
using test::packedTimestamp;
using test::textField;

TEST(NodeLogRecord, FieldsOfTheWorkedExample) {
    // Flag byte 0x35 declares 3 card bytes in its high half. Its low half, 0101 in binary, gives
    // code 2 and flag 1. Node 1 is printed as four hexadecimal digits.
    const CYNORTextLogRecord r =
        makeTextRecord(logEntry(0x35, kMarch15, {0x12, 0x34, 0x5F}), CardMode::Compressed, 1);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Flag, 1);
    EXPECT_EQ(bytesOf(r.DateTime, 20), textField("2024/03/15 13:45:09", 20));
    EXPECT_EQ(bytesOf(r.Card, 20), textField("12345", 20));
    EXPECT_EQ(bytesOf(r.Node, 10), textField("0001", 10));
    EXPECT_EQ(bytesOf(r.Reserved, 2), Bytes(2, 0));
}

TEST(NodeLogRecord, CodeAndFlagComeFromTheLowHalfOfTheFlagByte) {
    struct Case {
        std::uint8_t flag;
        int code;
        int flagBit;
    };
    // Bit 0 is the flag, and bits 2 and 3 plus one are the code: 0x0D is 1101 in binary, so code 3
    // + 1 = 4 and flag 1. Bit 1 changes neither, as 0x02 shows.
    for (const Case c : {Case{0x00, 1, 0}, Case{0x01, 1, 1}, Case{0x02, 1, 0}, Case{0x04, 2, 0},
                         Case{0x08, 3, 0}, Case{0x0D, 4, 1}, Case{0x0F, 4, 1}}) {
        SCOPED_TRACE(c.flag);
        const auto r = makeTextRecord(logEntry(c.flag, 0, {}), CardMode::Compressed, 0);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(r.Flag, c.flagBit);
    }
}

TEST(NodeLogRecord, CompressedCardDigits) {
    struct Case {
        const char* name;
        Bytes card;
        Bytes expected;
    };
    // Ten bytes make 20 digits, which fill the card field with no room for a terminator; the last
    // two bytes, 0xAB and 0xCD, are dropped.
    const Bytes twelve{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD};
    const Case cases[] = {
        {"odd digits", {0x12, 0x34, 0x5F}, textField("12345", 20)},
        {"high half F is written", {0x12, 0x34, 0xFF}, textField("1234F", 20)},
        {"no card", {}, textField("", 20)},
        {"at most 10 bytes", twelve, textField("12345678901234567890", 20)},
        // A low F is left out and its position keeps its zero; later digits keep theirs.
        {"low F inside", {0x1F, 0x23}, Bytes{'1', 0, '2', '3', 0, 0, 0, 0, 0, 0,
                                             0,   0, 0,   0,   0, 0, 0, 0, 0, 0}},
        {"hexadecimal digits", {0xAB, 0xCD}, textField("ABCD", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The high half of the flag byte declares the number of card bytes, so it has to match the
        // card of the case.
        const auto flag = static_cast<std::uint8_t>(c.card.size() << 4);
        const auto r = makeTextRecord(logEntry(flag, 0, c.card), CardMode::Compressed, 0);
        EXPECT_EQ(bytesOf(r.Card, 20), c.expected);
        // The node field after the card is never disturbed.
        EXPECT_EQ(bytesOf(r.Node, 10), textField("0000", 10));
    }
}

TEST(NodeLogRecord, UncompressedCardIsCopiedRaw) {
    const Bytes card{0x12, 0x34, 0x5F};
    // The same card bytes as in the compressed example, but here 0x5F stays a raw byte and the
    // filler half is not removed.
    const auto r = makeTextRecord(logEntry(0x35, kMarch15, card), CardMode::Uncompressed, 0x7F);
    Bytes expected = card;
    expected.resize(20, 0);
    EXPECT_EQ(bytesOf(r.Card, 20), expected);
    EXPECT_EQ(bytesOf(r.Node, 10), textField("007F", 10));

    // Fifteen declared card bytes, all carried, still fit the 20-byte field.
    Bytes fifteen(15);
    // The values fall from 0xF0 to 0xE2, all different and none zero, so a shifted or missing byte
    // shows up against the zero padding. Fifteen is the most that four bits can declare.
    for (std::size_t i = 0; i < fifteen.size(); ++i)
        fifteen[i] = static_cast<std::uint8_t>(0xF0 - i);
    const auto wide = makeTextRecord(logEntry(0xF0, 0, fifteen), CardMode::Uncompressed, 0);
    expected = fifteen;
    expected.resize(20, 0);
    EXPECT_EQ(bytesOf(wide.Card, 20), expected);
}

// An entry declares 3 card bytes and holds 1: the card is that 1 byte, in both modes.
TEST(NodeLogRecord, CardBytesBeyondTheEntryAreNotThere) {
    const auto r = makeTextRecord(logEntry(0x30, 0, {0x12}), CardMode::Compressed, 0);
    EXPECT_EQ(bytesOf(r.Card, 20), textField("12", 20));
    const auto raw = makeTextRecord(logEntry(0x30, 0, {0x12}), CardMode::Uncompressed, 0);
    EXPECT_EQ(bytesOf(raw.Card, 20), test::padded({0x12}, 20));
}

TEST(NodeLogRecord, TimestampFieldsOutOfRangeAreStillPrinted) {
    // Year 63, month 13, day 31, hour 23, minute 63, second 59.
    const std::uint32_t word = packedTimestamp(63, 13, 31, 23, 63, 59);
    // The fields are printed as they stand, without a calendar check: month 13 and minute 63
    // appear as such, and year 63 becomes 2063.
    const auto r = makeTextRecord(logEntry(0x00, word, {}), CardMode::Compressed, 0);
    EXPECT_EQ(bytesOf(r.DateTime, 20), textField("2063/13/31 23:63:59", 20));
}

TEST(NodeLogRecord, PolledEntriesStopAtTheEndOfTheData) {
    // An entry is one flag byte, four timestamp bytes and the declared card bytes: 1 + 4 + 3 = 8.
    const Bytes eight = logEntry(0x35, kMarch15, {0x12, 0x34, 0x5F});
    Bytes two = eight;
    two.insert(two.end(), eight.begin(), eight.end());
    std::array<CYNORTextLogRecord, 4> records{};
    struct Case {
        const char* name;
        Bytes data;
        std::size_t announced;
        std::size_t room;
        std::size_t decoded;
    };
    // The number decoded is the smallest of three limits: entries announced, entries wholly
    // present in the data, and records the caller has room for. With one byte cut off, 15 bytes
    // hold one whole entry of 8, and the remaining 7 are not decoded.
    const Case cases[] = {
        {"as announced", two, 2, 4, 2},
        {"fewer announced", two, 1, 4, 1},
        {"more announced than carried", two, 4, 4, 2},
        {"last cut short", Bytes(two.begin(), two.end() - 1), 2, 4, 1},
        {"room for one", two, 2, 1, 1},
        {"nothing", {}, 3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodePolledEntries(c.data, c.announced, CardMode::Compressed, 1,
                                      std::span(records).first(c.room)),
                  c.decoded);
    }
}

TEST(NodeLogRecord, PolledEntryDeclaringTwelveCardBytesIsSeventeenLong) {
    // The walk must step over all twelve declared card bytes, 1 + 4 + 12 = 17, although a
    // compressed card prints ten at most. A shorter step would read card bytes as the next entry's
    // flag, and the second record would not show card 99.
    Bytes data = logEntry(0xC0, 0, Bytes(12, 0x11));
    const Bytes next = logEntry(0x10, 0, {0x99});
    data.insert(data.end(), next.begin(), next.end());
    std::array<CYNORTextLogRecord, 2> records{};
    ASSERT_EQ(decodePolledEntries(data, 2, CardMode::Compressed, 1, records), 2u);
    EXPECT_EQ(bytesOf(records[1].Card, 20), textField("99", 20));
}

TEST(NodeLogRecord, StoredWalkCarriesThePartOfACutEntry) {
    Bytes work;
    for (std::uint8_t i = 0; i < 4; ++i) {
        // Stored entries sit at a fixed stride, unlike polled ones, so each is padded with zeros
        // from 7 bytes to the stride of 12.
        Bytes e = logEntry(0x20, 0, {0x10, i});
        e.resize(kCompressedStride, 0);
        work.insert(work.end(), e.begin(), e.end());
    }
    work.resize(800, 0);
    std::array<CYNORTextLogRecord, 59> records{};
    // 40 bytes hold three whole entries of 12. The 4 bytes left from offset 36 are the start of
    // the fourth, which the caller must carry over to the next block.
    const StoredWalk walk = decodeStoredEntries(work, 40, CardMode::Compressed, 1, records);
    EXPECT_EQ(walk.records, 3u);
    EXPECT_EQ(walk.carryOffset, 36u);
    EXPECT_EQ(walk.carryLength, 4u);

    // 48 bytes are exactly four entries, so nothing is left to carry.
    const StoredWalk exact = decodeStoredEntries(work, 48, CardMode::Compressed, 1, records);
    EXPECT_EQ(exact.records, 4u);
    EXPECT_EQ(exact.carryLength, 0u);

    // An uncompressed entry is longer than 15 bytes, so no record comes out and the whole input
    // becomes the carry.
    const StoredWalk raw = decodeStoredEntries(work, 15, CardMode::Uncompressed, 1, records);
    EXPECT_EQ(raw.records, 0u);
    EXPECT_EQ(raw.carryOffset, 0u);
    EXPECT_EQ(raw.carryLength, 15u);
}

TEST(NodeLogRecord, StoredWalkStopsAtTheEndMarkerAndAtTheRecordsHeld) {
    Bytes work(800, 0);
    for (std::size_t j = 0; j < 60; ++j) work[j * kCompressedStride] = 0x00;
    // The marker takes the place of the third entry's first byte, so the two entries before it are
    // decoded and the two after it are not.
    work[2 * kCompressedStride] = kLogEndMarker;
    std::array<CYNORTextLogRecord, 59> records{};
    const StoredWalk marked = decodeStoredEntries(work, 60, CardMode::Compressed, 1, records);
    EXPECT_EQ(marked.records, 2u);
    // The carry follows the whole entries, not the marker.
    EXPECT_EQ(marked.carryOffset, 60u);
    EXPECT_EQ(marked.carryLength, 0u);

    work[2 * kCompressedStride] = 0x00;
    // 720 bytes hold 60 entries but the span has room for 10. The entries that found no room are
    // dropped and not reported as carry.
    const StoredWalk full =
        decodeStoredEntries(work, 720, CardMode::Compressed, 1, std::span(records).first(10));
    EXPECT_EQ(full.records, 10u);
    EXPECT_EQ(full.carryLength, 0u);
}

}  // namespace
}  // namespace cynor::node
