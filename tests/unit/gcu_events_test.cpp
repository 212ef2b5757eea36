// The event decoders over golden reply bytes: where the events stand, how each model's fields
// become a record, and what a record keeps of the caller's bytes; and the decoding export's
// judgement of whether a reply is made of the events it announces.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gcu/events.h"
#include "support/records.h"

namespace cynor::gcu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::qel412Event;
using test::qel437Event;

constexpr char kMark = '#';

// A record whose every byte is the mark, so that bytes left alone show.
CYNOREventRecord markedRecord() {
    // The memset covers the whole object, reserved bytes included, which assigning the named
    // fields one by one would not.
    CYNOREventRecord record;
    std::memset(&record, kMark, sizeof record);
    return record;
}

// Gives access by offset, for checks on bytes that lie between the named fields.
const std::uint8_t* bytesOf(const CYNOREventRecord& record) {
    return reinterpret_cast<const std::uint8_t*>(&record);
}

// A reply whose byte 9 and event count stand where the form puts them, events back to back,
// padded with filler up to size bytes.
Bytes pollingReply(bool longForm, std::uint8_t count, const std::vector<Bytes>& events,
                   std::size_t size) {
    Bytes reply(longForm ? 13 : 11, 0x00);
    // Byte 9 selects the form: zero means the long one, with its count in byte 12 and events from
    // byte 13; any other value means the short one, with its count in byte 10 and events from byte
    // 11.
    reply[9] = longForm ? 0x00 : 0x2A;
    reply[longForm ? 12 : 10] = count;
    for (const Bytes& event : events) reply.insert(reply.end(), event.begin(), event.end());
    // The filler stands for the 3 bytes behind the events and, when no events are given, for the
    // events too. It is not zero, so reading too far does not pass for an empty field. A size
    // below the content would cut the reply.
    reply.resize(size, 0xEE);
    return reply;
}

// The event size is not sent but worked out: reply length less header and 3 trailing bytes,
// divided by the count. The short form gives (65 - 14) / 3 = 17, the long form (496 - 16) / 20 =
// 24. Remainders are dropped, so (33 - 14) / 2 is 9. A count of 0 must not be divided by, and a
// reply shorter than its frame (12 - 14) gives size 0, not a negative one.
TEST(GcuEventBlock, FormCountStartAndSize) {
    struct Case {
        const char* name;
        Bytes reply;
        int length;
        EventBlock expected;
    };
    const Case cases[] = {
        {"short form, 3 events of 17", pollingReply(false, 3, {}, 65), 65, {3, 11, 17}},
        {"long form, 20 events of 24", pollingReply(true, 20, {}, 496), 496, {20, 13, 24}},
        {"no event", pollingReply(false, 0, {}, 14), 14, {0, 11, 0}},
        {"events smaller than a byte", pollingReply(false, 5, {}, 18), 18, {5, 11, 0}},
        {"a reply shorter than its frame", pollingReply(false, 1, {}, 12), 12, {1, 11, 0}},
        {"integer division", pollingReply(false, 2, {}, 14 + 2 * 9 + 1), 33, {2, 11, 9}},
        // A status-0 reply too short for its count reads the zeroed buffer: no event.
        {"count beyond the reply", Bytes(11, 0x00), 11, {0, 13, 0}},
    };
    for (const Case& c : cases) {
        // Starts zeroed, so bytes beyond the received length read as 0. The case with the 11-byte
        // reply depends on this: its count position, byte 12, lies behind the data.
        PollingReplyBuffer buffer{};
        std::copy(c.reply.begin(), c.reply.end(), buffer.begin());
        const EventBlock block = locateEvents(buffer, c.length);
        EXPECT_EQ(block.count, c.expected.count) << c.name;
        EXPECT_EQ(block.start, c.expected.start) << c.name;
        EXPECT_EQ(block.size, c.expected.size) << c.name;
    }
}

// Bit 0 of the status byte is FlagBit, bits 1-3 are FlagLow and bits 4-7 FlagHigh: 0xA7 is 1010
// 0111, giving 1, 3 and 10. The code byte splits into CodeA (high half) and CodeB (low half), so
// 0x5C gives 5 and 12. The year field counts from 2000.
TEST(GcuEventDecode, Qel412Fields) {
    struct Case {
        std::uint32_t timestamp;
        std::uint8_t status;
        std::uint8_t code;
        const char* date;
        const char* time;
        std::array<std::uint8_t, 5> values;  // FlagBit, FlagLow, FlagHigh, CodeA, CodeB
    };
    const Case cases[] = {
        {0x1A4B1A4F, 0xA7, 0x5C, "20060905", "174115", {1, 3, 10, 5, 12}},
        {0x5D62DB5E, 0x00, 0x00, "20230517", "134530", {0, 0, 0, 0, 0}},
        {0x00000000, 0xFF, 0xFF, "20000000", "000000", {1, 7, 15, 15, 15}},
        // Out-of-range fields print as they are: month 13, minute 63, year 63.
        {(63u << 26) | (13u << 22) | (63u << 6),
         0x10,
         0xF0,
         "20631300",
         "006300",
         {0, 0, 1, 15, 0}},
    };
    for (const Case& c : cases) {
        CYNOREventRecord record = markedRecord();
        decodeEvent(EventModel::Qel412, qel412Event(c.timestamp, c.status, c.code, "CARD", 12),
                    record);
        EXPECT_STREQ(record.Date, c.date);
        EXPECT_STREQ(record.Time, c.time);
        EXPECT_EQ(record.FlagBit, c.values[0]) << c.date;
        EXPECT_EQ(record.FlagLow, c.values[1]) << c.date;
        EXPECT_EQ(record.FlagHigh, c.values[2]) << c.date;
        EXPECT_EQ(record.CodeA, c.values[3]) << c.date;
        EXPECT_EQ(record.CodeB, c.values[4]) << c.date;
        EXPECT_STREQ(record.Text, "CARD");
    }
}

// This model packs the same record fields differently. FlagLow has two bits (1-2) and FlagHigh one
// (bit 3), so 0x0E, 1110 in binary, gives 0, 3 and 1. CodeA and CodeB each take a whole byte,
// CodeB coming first in the event, so 0x5C stays 92 here.
TEST(GcuEventDecode, Qel437Fields) {
    struct Case {
        std::uint8_t status;
        std::uint8_t codeB;
        std::uint8_t codeA;
        std::array<std::uint8_t, 5> values;
    };
    const Case cases[] = {
        {0x0E, 0x07, 0x5C, {0, 3, 1, 92, 7}},
        {0x01, 0x00, 0xFF, {1, 0, 0, 255, 0}},
        {0xF0, 0xFF, 0x00, {0, 0, 0, 0, 255}},  // bits 4-7 are not read
        {0x09, 0x80, 0x01, {1, 0, 1, 1, 128}},
    };
    for (const Case& c : cases) {
        CYNOREventRecord record = markedRecord();
        decodeEvent(EventModel::Qel437,
                    qel437Event(0x1A4B1A4F, c.status, c.codeB, c.codeA, "QEL437", 20), record);
        EXPECT_STREQ(record.Date, "20060905");
        EXPECT_STREQ(record.Time, "174115");
        EXPECT_EQ(record.FlagBit, c.values[0]);
        EXPECT_EQ(record.FlagLow, c.values[1]);
        EXPECT_EQ(record.FlagHigh, c.values[2]);
        EXPECT_EQ(record.CodeA, c.values[3]);
        EXPECT_EQ(record.CodeB, c.values[4]);
        EXPECT_STREQ(record.Text, "QEL437");
    }
}

// The decoder may write its fields and nothing else. Offsets 9 and 17-19 belong to no decoded
// field, and the text is written only up to its NUL: ten characters from offset 25 put the NUL at
// 35 and leave 36-40 as the caller had them. Clearing the record first would break this.
TEST(GcuEventDecode, RecordKeepsTheCallersReservedBytesAndTextTail) {
    CYNOREventRecord record = markedRecord();
    decodeEvent(EventModel::Qel412, qel412Event(0x1A4B1A4F, 0xA7, 0x5C, "0123456789", 17), record);
    const std::uint8_t* bytes = bytesOf(record);
    EXPECT_EQ(bytes[9], kMark);
    EXPECT_EQ(bytes[17], kMark);
    EXPECT_EQ(bytes[18], kMark);
    EXPECT_EQ(bytes[19], kMark);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 25)), "0123456789");
    EXPECT_EQ(bytes[35], 0x00);
    for (std::size_t i = 36; i <= 40; ++i) EXPECT_EQ(bytes[i], kMark) << i;
}

// Text has 16 bytes, the last one reserved for the NUL, so a sixteenth character is dropped. The
// source text ends at its NUL or at the end of the event, so an event without a NUL must not be
// read into what follows it.
TEST(GcuEventDecode, TextsAreCutToFifteenCharacters) {
    struct Case {
        const char* name;
        Bytes event;
        const char* text;
    };
    // Six bytes are the fixed fields alone; the four characters appended then end exactly with the
    // event.
    Bytes noNul = qel412Event(0, 0, 0, "", 6);
    noNul.insert(noNul.end(), {'A', 'B', 'C', 'D'});  // the event ends without a NUL
    const Case cases[] = {
        {"15 characters", qel412Event(0, 0, 0, "ABCDEFGHIJKLMNO", 24), "ABCDEFGHIJKLMNO"},
        {"16 characters", qel412Event(0, 0, 0, "ABCDEFGHIJKLMNOP", 24), "ABCDEFGHIJKLMNO"},
        {"20 characters, no NUL in the event", qel412Event(0, 0, 0, "ABCDEFGHIJKLMNOPQRST", 26),
         "ABCDEFGHIJKLMNO"},
        {"4 characters, no NUL in the event", noNul, "ABCD"},
        {"no room for a text", qel412Event(0, 0, 0, "", 6), ""},
        {"an event shorter than its fields", Bytes{0x4F, 0x1A}, ""},
    };
    for (const Case& c : cases) {
        CYNOREventRecord record = markedRecord();
        decodeEvent(EventModel::Qel412, c.event, record);
        // The length is bounded because a marked record holds no zero byte of its own: if the
        // decoder failed to terminate Text, an unbounded read would run past it.
        EXPECT_EQ(std::string(record.Text, strnlen(record.Text, sizeof record.Text)), c.text)
            << c.name;
        EXPECT_EQ(record.Text[std::strlen(c.text)], '\0') << c.name;
    }
}

// Fields that lie beyond the event's end count as zero instead of being read from memory behind
// it. The three bytes here are status, CodeB and CodeA, so the timestamp is missing altogether and
// gives the date 20000000.
TEST(GcuEventDecode, AnEventShorterThanItsFieldsReadsZeroBeyondIt) {
    CYNOREventRecord record = markedRecord();
    decodeEvent(EventModel::Qel437, Bytes{0x0F, 0x22, 0x00}, record);
    EXPECT_STREQ(record.Date, "20000000");
    EXPECT_STREQ(record.Time, "000000");
    EXPECT_EQ(record.FlagBit, 1);
    EXPECT_EQ(record.CodeB, 0x22);
    EXPECT_EQ(record.CodeA, 0);
}

TEST(GcuEventDecode, SecondOfThreeSeventeenByteEventsComesFromBytes28To44) {
    const std::vector<Bytes> events{qel412Event(0x5D62DB5E, 0x01, 0x11, "FIRST", 17),
                                    qel412Event(0x1A4B1A4F, 0xA7, 0x5C, "SECOND", 17),
                                    qel412Event(0x00000000, 0x00, 0x00, "THIRD", 17)};
    PollingReplyBuffer buffer{};
    const Bytes reply = pollingReply(false, 3, events, 65);
    std::copy(reply.begin(), reply.end(), buffer.begin());
    // Checks the test's own input first: the events start at 11 and are 17 bytes long, so the
    // second covers bytes 28 to 44.
    ASSERT_EQ(Bytes(buffer.begin() + 28, buffer.begin() + 45), events[1]);

    std::array<CYNOREventRecord, kMaxAnnouncedEvents> records;
    records.fill(markedRecord());
    const EventBlock block = locateEvents(buffer, 65);
    decodeEvents(EventModel::Qel412, buffer, block, records);
    EXPECT_STREQ(records[0].Text, "FIRST");
    EXPECT_STREQ(records[1].Text, "SECOND");
    EXPECT_STREQ(records[1].Date, "20060905");
    EXPECT_STREQ(records[2].Text, "THIRD");
    // Record E onwards stays as it was.
    EXPECT_EQ(std::memcmp(&records[3], &records[200], sizeof(CYNOREventRecord)), 0);
    // Equality alone would also hold if both records had been overwritten alike; the mark shows
    // that they are untouched.
    EXPECT_EQ(bytesOf(records[3])[0], kMark);
}

TEST(GcuEventDecode, ManyAndLargeEventsStayInsideReplyAndRecords) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t size;
    };
    const Case cases[] = {
        {"31 events of 24 bytes", 31, 24},
        {"40 events of 25 bytes", 40, 25},
        {"3 events of 200 bytes", 3, 200},
        {"255 events of 3 bytes", 255, 3},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> events;
        for (std::size_t i = 0; i < c.count; ++i) {
            events.push_back(qel412Event(0x1A4B1A4F, 0x01, static_cast<std::uint8_t>(i),
                                         "T" + std::to_string(i), c.size));
        }
        // A short frame adds 14 bytes to the events. From 256 bytes in total the long form is
        // used, whose header is 2 bytes longer: 31 events of 24 bytes would make 758, so they go
        // out as 760.
        const bool longForm = 14 + c.count * c.size >= 256;
        const std::size_t length = (longForm ? 16 : 14) + c.count * c.size;
        // The copy below does not check bounds, so a case too large for the buffer has to stop
        // here.
        ASSERT_LE(length, static_cast<std::size_t>(kPollingReplyCapacity)) << c.name;
        PollingReplyBuffer buffer{};
        const Bytes reply =
            pollingReply(longForm, static_cast<std::uint8_t>(c.count), events, length);
        std::copy(reply.begin(), reply.end(), buffer.begin());
        // The decoder sees only what arrived: a reply view of its length.
        const EventBlock block = locateEvents(buffer, static_cast<int>(length));
        ASSERT_EQ(block.count, c.count) << c.name;
        // One record more than the decoder is given. It acts as a guard: a write past the span
        // changes its mark.
        std::vector<CYNOREventRecord> records(kMaxAnnouncedEvents + 1, markedRecord());
        decodeEvents(EventModel::Qel412, ConstBytes(buffer).first(length), block,
                     std::span(records).first<kMaxAnnouncedEvents>());
        // Events from 6 bytes on hold their code byte, from 9 bytes on a whole text as well.
        if (c.size >= 6) {
            for (std::size_t i = 0; i < c.count; ++i) {
                // The code byte is the event's index and CodeB its low half, so record 30 (0x1E)
                // holds 14. This catches events decoded from a wrong start or in a wrong order.
                ASSERT_EQ(records[i].CodeB, i & 0x0F) << c.name << " record " << i;
            }
        }
        if (c.size >= 9) {
            const std::string last = "T" + std::to_string(c.count - 1);
            EXPECT_STREQ(records[c.count - 1].Text, last.c_str()) << c.name;
        }
        // Runs to the end of the vector, so the guard record is checked in every case, even when
        // the other records are all in use.
        for (std::size_t i = c.count; i < records.size(); ++i) {
            ASSERT_EQ(bytesOf(records[i])[0], kMark) << c.name << " record " << i;
        }
    }
}

// ---- CYNORDecodeEvents: a reply the host polled itself, decoded and judged

// 2024-03-15 13:45:09 packed.
constexpr std::uint32_t kStamp = 0x60DEDB49;

Bytes times(int count, const Bytes& event) {
    Bytes all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), event.begin(), event.end());
    return all;
}

TEST(GcuDecodeEvents, AReplyFitsWhenItIsExactlyItsEventsInTheModelsLayout) {
    const Bytes event412 = qel412Event(kStamp, 0x01, 0x12, "1001", 12);
    const Bytes short412 = qel412Event(kStamp, 0x01, 0x12, "1", 8);
    const Bytes event437 = qel437Event(kStamp, 0x01, 0x02, 0x03, "10000001", 18);
    struct Case {
        const char* name;
        Bytes reply;
        int model;
        int count;
        int fits;
    };
    const Case cases[] = {
        {"no event and nothing else", pollingReply(false, 0, {}, 14), 412, 0, 1},
        {"a node terminal's empty reply", pollingReply(false, 0, {}, 21), 412, 0, 0},
        {"three QEL412 events", pollingReply(false, 3, {times(3, event412)}, 50), 412, 3, 1},
        {"two QEL437 events", pollingReply(false, 2, {times(2, event437)}, 50), 437, 2, 1},
        {"QEL412 events too short for the QEL437 fields",
         pollingReply(false, 2, {times(2, short412)}, 30), 437, 2, 0},
        {"a text without its NUL",
         pollingReply(false, 1, {qel412Event(kStamp, 1, 2, "123456", 12)}, 26), 412, 1, 0},
        {"a byte after the events", pollingReply(false, 2, {times(2, short412)}, 31), 412, 2, 0},
        {"more events announced than carried", pollingReply(false, 5, {}, 18), 412, 0, 0},
        {"long form, 20 events of 24",
         pollingReply(true, 20, {times(20, qel412Event(kStamp, 1, 2, "77", 24))}, 496), 412, 20, 1},
        {"marked long below 256 bytes", pollingReply(true, 0, {}, 16), 412, 0, 0},
        {"shorter than a frame", Bytes(5, 0x00), 412, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CYNOREventRecord> records(kMaxAnnouncedEvents + 1, markedRecord());
        int count = -1;
        int fits = -1;
        ASSERT_EQ(CYNORDecodeEvents(c.reply.data(), static_cast<int>(c.reply.size()), c.model,
                                    records.data(), &count, &fits),
                  CYNOR_OK);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(fits, c.fits);
        for (std::size_t i = static_cast<std::size_t>(c.count); i < records.size(); ++i) {
            ASSERT_EQ(std::memcmp(&records[i], &records.back(), sizeof(CYNOREventRecord)), 0)
                << "record " << i << " written";
        }
        if (c.count > 0 && c.fits == 1) {
            EXPECT_EQ(std::string(records[0].Date), "20240315");
        }
    }
}

TEST(GcuDecodeEvents, RefusedArgumentsWriteNothing) {
    const Bytes reply = pollingReply(false, 0, {}, 14);
    std::vector<CYNOREventRecord> records(kMaxAnnouncedEvents, markedRecord());
    struct Case {
        const char* name;
        const std::uint8_t* reply;
        int length;
        int model;
        CYNOREventRecord* records;
        int result;
    };
    const Case cases[] = {
        {"model 0", reply.data(), 14, 0, records.data(), CYNOR_E_STATUS1_OR_BAD_NAME},
        {"model 411", reply.data(), 14, 411, records.data(), CYNOR_E_STATUS1_OR_BAD_NAME},
        {"no reply", nullptr, 14, 412, records.data(), CYNOR_E_STATUS1_OR_BAD_NAME},
        {"no records", reply.data(), 14, 437, nullptr, CYNOR_E_STATUS1_OR_BAD_NAME},
        {"a negative length", reply.data(), -1, 412, records.data(), CYNOR_E_PAYLOAD_TOO_LONG},
        {"a length beyond any reply", reply.data(), 65536, 412, records.data(),
         CYNOR_E_PAYLOAD_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        int fits = -1;
        EXPECT_EQ(CYNORDecodeEvents(c.reply, c.length, c.model, c.records, &count, &fits),
                  c.result);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(fits, -1);
        EXPECT_EQ(records[0].Date[0], kMark);
    }
}

}  // namespace
}  // namespace cynor::gcu
