// Event polling through both exports against the simulator, over loopback TCP and a
// pseudo-terminal: crafted replies for the layouts and limits, and the simulated terminal's own
// event queue in both models.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cynor.h"
#include "simulator.h"
#include "support/bytes.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using cynor::sim::Family;
using cynor::sim::Fault;

using cynor::sim::GcuEvent;
using cynor::sim::GcuModel;

// Polls the terminal for events and checks how the reply is decoded into the caller's record
// array. Replies come either from a script, for exact layouts and broken lengths, or from the
// simulated terminal's queue, filled with injectEvent. The array, count and detail start with
// marker values, so a test can see what a call wrote and also what it left alone. A scripted reply
// serves one poll; later polls reach the queue again. The suite runs once per transport.
constexpr std::uint8_t kPollCommand = 0x01;
constexpr char kMark = '#';
// The count and detail markers differ from each other and from the values the tests expect, so a
// swapped or unwanted write shows up.
constexpr int kUntouchedCount = -5;
constexpr int kUntouchedDetail = -7;

using PollingExport = int(CYNOR_CALL*)(int, int, CYNOREventRecord*, int*, int*,
                                       unsigned int) noexcept;

// The caller's array: more records than any reply announces, every byte marked.
struct Records {
    // A count byte can announce at most 255 events, so 256 records leave one past the last decoded
    // record to check for overruns.
    std::vector<CYNOREventRecord> records = std::vector<CYNOREventRecord>(256);
    Records() { std::memset(records.data(), kMark, records.size() * sizeof(CYNOREventRecord)); }
    CYNOREventRecord& operator[](std::size_t i) { return records[i]; }
    const std::uint8_t* bytes(std::size_t i) const {
        return reinterpret_cast<const std::uint8_t*>(&records[i]);
    }
    // True when record i still holds the mark in every byte.
    bool untouched(std::size_t i) const {
        for (std::size_t b = 0; b < sizeof(CYNOREventRecord); ++b) {
            // The byte is unsigned and kMark is a char; both are promoted to int before comparing.
            // This works because '#' is below 128: a mark with the top bit set would be negative
            // where char is signed and would not match.
            if (bytes(i)[b] != kMark) return false;
        }
        return true;
    }
};

struct Poll {
    int result = -1;
    int count = kUntouchedCount;
    int detail = kUntouchedDetail;
};

// Runs one poll with fresh count and detail markers. The records belong to the caller, so a test
// can inspect them after the Poll value has been returned.
Poll pollWith(PollingExport pollingData, Session& t, Records& records,
              std::uint8_t command = kPollCommand) {
    Poll poll;
    poll.result = pollingData(t.handle(), command, records.records.data(), &poll.count,
                              &poll.detail, kTimeoutMs);
    return poll;
}

// A short-form polling reply: the count byte, then the events.
Bytes eventReply(std::uint8_t count, const std::vector<Bytes>& events) {
    // The count is taken as given and not compared with the events, which lets a test announce 5
    // events and supply 4 bytes in total.
    Bytes data{count};
    for (const Bytes& event : events) data.insert(data.end(), event.begin(), event.end());
    return shortReply(cynor::sim::kGcuPolling, 0, data);
}

// A reply marked long by byte 9 = 0: bytes 10-11 not examined, E in byte 12, events from 13.
Bytes longFormEventReply(std::uint8_t count, const Bytes& eventBytes) {
    Bytes data{0x00, 0x00, count};
    data.insert(data.end(), eventBytes.begin(), eventBytes.end());
    return shortReply(cynor::sim::kGcuPolling, 0, 0x00, data);
}

// Opens a session on the transport under test and selects unit 1 for the exports, the same unit
// that gcu() returns. If the session is not ready, the fatal assertion in SetUp keeps the test
// body from running.
class GcuEvents : public testing::TestWithParam<Transport> {
protected:
    GcuEvents() : terminal_(GetParam(), Family::Gcu) {}

    void SetUp() override {
        ASSERT_TRUE(terminal_.ready());
        vqSetGcuID(1);
    }

    // The next reply to a polling frame is exactly these bytes.
    void scriptReply(Bytes reply) {
        Fault fault = rawFault(std::move(reply));
        // Limited to one use so that a second poll in the same test gets the terminal's own
        // answer.
        fault.times = 1;
        terminal_.sim().addFault({Family::Gcu, kPollCommand, cynor::sim::kGcuPolling}, fault);
    }

    cynor::sim::GcuTerminal& gcu() { return terminal_.sim().gcu(1); }

    Session terminal_;
};

TEST_P(GcuEvents, NoEventLeavesTheArrayUntouched) {
    Records records;
    const Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
    ASSERT_EQ(poll.result, CYNOR_OK);
    EXPECT_EQ(poll.count, 0);
    EXPECT_TRUE(records.untouched(0));
    // In a request, byte 9 carries the command the caller passed.
    EXPECT_EQ(terminal_.lastFrame()[9], kPollCommand);
}

TEST_P(GcuEvents, ThreeSeventeenByteEventsOfA65ByteReply) {
    // The first two timestamps are packed from the top as 6 bits of year since 2000, 4 of month, 5
    // of day, 5 of hour, 6 of minute and 6 of second. 0x1A4B1A4F splits into 6, 9, 5, 17, 41, 15,
    // which gives 20060905 and 174115; 0x5D62DB5E gives 23, 5, 17, 13, 45, 30.
    const std::vector<Bytes> events{qel412Event(0x5D62DB5E, 0x01, 0x11, "FIRST", 17),
                                    qel412Event(0x1A4B1A4F, 0xA7, 0x5C, "0123456789", 17),
                                    qel412Event(0x00000000, 0x00, 0x00, "THIRD", 17)};
    const Bytes reply = eventReply(3, events);
    // 10 header bytes, the count byte, 3 events of 17 and a 3-byte trailer make 65. The second
    // event then starts at 11 + 17 = 28, which the next check confirms before the reply is used.
    ASSERT_EQ(reply.size(), 65u);
    ASSERT_EQ(Bytes(reply.begin() + 28, reply.begin() + 45), events[1]);
    scriptReply(reply);

    Records records;
    const Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
    ASSERT_EQ(poll.result, CYNOR_OK);
    ASSERT_EQ(poll.count, 3);
    EXPECT_STREQ(records[0].Text, "FIRST");
    EXPECT_STREQ(records[0].Date, "20230517");
    EXPECT_STREQ(records[0].Time, "134530");

    const CYNOREventRecord& second = records[1];
    EXPECT_STREQ(second.Date, "20060905");
    EXPECT_STREQ(second.Time, "174115");
    // Status 0xA7 is 1010 0111 in binary: bit 0 gives FlagBit 1, the bits above it give FlagLow 3
    // and the upper four give FlagHigh 10. The code byte 0x5C splits into its two halves, 5 and
    // 12.
    EXPECT_EQ(second.FlagBit, 1);
    EXPECT_EQ(second.FlagLow, 3);
    EXPECT_EQ(second.FlagHigh, 10);
    EXPECT_EQ(second.CodeA, 5);
    EXPECT_EQ(second.CodeB, 12);
    // A 10-character text fills bytes 25-35; bytes 9, 17-19 and 36-40 keep the caller's values.
    EXPECT_STREQ(second.Text, "0123456789");
    // The kept bytes are the unused ends of the text fields and the gaps after their NULs. A
    // decoder that cleared the record first, or padded the text with zeros, would overwrite them.
    for (const std::size_t kept : {9, 17, 18, 19, 36, 37, 38, 39, 40}) {
        EXPECT_EQ(records.bytes(1)[kept], kMark) << "byte " << kept;
    }
    EXPECT_STREQ(records[2].Text, "THIRD");
    EXPECT_TRUE(records.untouched(3));
}

TEST_P(GcuEvents, Qel437Layout) {
    // This layout gives the two codes a whole byte each, CodeB before CodeA, so 0x07 and 0x5C come
    // out as 7 and 92 without being split. Status 0x0E is read differently too: bit 0 is clear,
    // bits 1 and 2 give FlagLow 3, and bit 3 gives FlagHigh 1.
    const std::vector<Bytes> events{qel437Event(0x1A4B1A4F, 0x0E, 0x07, 0x5C, "437CARD", 20),
                                    qel437Event(0x5D62DB5E, 0x01, 0xFF, 0x80, "", 20)};
    scriptReply(eventReply(2, events));
    Records records;
    const Poll poll = pollWith(vqQEL437PollingData, terminal_, records);
    ASSERT_EQ(poll.result, CYNOR_OK);
    ASSERT_EQ(poll.count, 2);
    EXPECT_STREQ(records[0].Date, "20060905");
    EXPECT_STREQ(records[0].Time, "174115");
    EXPECT_EQ(records[0].FlagBit, 0);
    EXPECT_EQ(records[0].FlagLow, 3);
    EXPECT_EQ(records[0].FlagHigh, 1);
    EXPECT_EQ(records[0].CodeA, 92);
    EXPECT_EQ(records[0].CodeB, 7);
    EXPECT_STREQ(records[0].Text, "437CARD");
    EXPECT_EQ(records[1].FlagBit, 1);
    EXPECT_EQ(records[1].CodeA, 0x80);
    EXPECT_EQ(records[1].CodeB, 0xFF);
    EXPECT_STREQ(records[1].Text, "");
    // An empty text writes its NUL at byte 25 and nothing after it.
    EXPECT_EQ(records.bytes(1)[26], kMark);
}

TEST_P(GcuEvents, FailedPollsWriteNeitherCountNorRecords) {
    struct Case {
        const char* name;
        Fault fault;
        int result;
        int detail;
    };
    Fault status1 = statusFault(1);
    status1.errorDetail = 0x0A0B;
    const Case cases[] = {
        {"time-out", silentFault(), CYNOR_E_TIMEOUT, kUntouchedDetail},
        {"status 1", status1, CYNOR_E_STATUS1_OR_BAD_NAME, 0x0A0B},
        {"status 3", statusFault(3), CYNOR_E_STATUS3, kUntouchedDetail},
        {"CRC never matches", wrongCrcFault(), CYNOR_E_CRC_OR_STATUS2, kUntouchedDetail},
    };
    // With an event waiting, a poll that decoded a reply in spite of the failure would have
    // something to put in record 0. An empty queue would leave that record marked either way and
    // prove nothing.
    gcu().injectEvent({.timestamp = 0x1A4B1A4F, .status = 0x01, .text = "KEPT"});
    for (const Case& c : cases) {
        terminal_.spoilReplies(kPollCommand, c.fault);
        // Built inside the loop so that the marks are fresh for the next failure.
        Records records;
        const Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
        EXPECT_EQ(poll.result, c.result) << c.name;
        EXPECT_EQ(poll.count, kUntouchedCount) << c.name;
        EXPECT_EQ(poll.detail, c.detail) << c.name;
        EXPECT_TRUE(records.untouched(0)) << c.name;
    }
}

// A 12-byte status-0 reply whose byte 9 (the CRC's low byte) is 0: the long form, whose count
// at byte 12 lies beyond what arrived.
// Bytes 2 and 8 are not examined, so they are chosen to make the CRC's low byte 0.
Bytes twelveByteLongMarkReply() {
    // Tries the 65536 combinations of the two free bytes until the CRC's low byte, which lands at
    // index 9 behind the 9 bytes given, is 0. The empty result after the loops means that no
    // combination worked; the caller asserts against it, so the test cannot pass on a reply that
    // was not built.
    for (int address = 0; address < 256; ++address) {
        for (int filler = 0; filler < 256; ++filler) {
            Bytes reply = withTrailer({0x19, 0x00, static_cast<std::uint8_t>(address), 0x00, 0x00,
                                       0x00, 0x10, 0x00, static_cast<std::uint8_t>(filler)});
            if (reply[9] == 0x00) return reply;
        }
    }
    return {};
}

TEST_P(GcuEvents, RepliesTooShortForTheirEvents) {
    struct Case {
        const char* name;
        Bytes reply;
        int count;
    };
    // A count byte that announces more events than the bytes that arrived can hold names no
    // record: the count is the number of records written.
    const Case cases[] = {
        // The zeroed reply buffer reads 0 beyond what arrived: no event.
        {"count beyond the reply", twelveByteLongMarkReply(), 0},
        {"events smaller than one byte", eventReply(5, {Bytes(4, 0x11)}), 0},
        {"255 announced, 40 event bytes", eventReply(255, {Bytes(40, 0x22)}), 0},
        {"long form, 255 announced, 250 event bytes", longFormEventReply(255, Bytes(250, 0x33)), 0},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.reply.empty()) << c.name;
        scriptReply(c.reply);
        Records records;
        const Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
        ASSERT_EQ(poll.result, CYNOR_OK) << c.name;
        EXPECT_EQ(poll.count, c.count) << c.name;
        EXPECT_TRUE(records.untouched(0)) << c.name;
    }
}

// Injects two events per model, collects them in one poll and polls again. The second poll must
// report 0 events, which shows that a successful poll takes the events out of the terminal's
// queue.
TEST_P(GcuEvents, QueuedEventsOfEitherModelAreCollectedOnce) {
    struct Case {
        GcuModel model;
        PollingExport pollingData;
    };
    const Case cases[] = {{GcuModel::Qel412, vqQEL412PollingData},
                          {GcuModel::Qel437, vqQEL437PollingData}};
    for (const Case& c : cases) {
        gcu().setModel(c.model);
        // Codes 3 and 9 both fit in four bits, so the same expectations hold for the model that
        // packs them into one byte and for the one that sends two. Status 0x07 likewise gives
        // FlagBit 1 and FlagLow 3 in both layouts.
        gcu().injectEvent(
            {.timestamp = 0x1A4B1A4F, .status = 0x07, .codeA = 3, .codeB = 9, .text = "10000001"});
        gcu().injectEvent({.timestamp = 0x5D62DB5E, .status = 0x00, .text = "2"});
        Records records;
        const Poll poll = pollWith(c.pollingData, terminal_, records);
        ASSERT_EQ(poll.result, CYNOR_OK);
        ASSERT_EQ(poll.count, 2);
        EXPECT_STREQ(records[0].Date, "20060905");
        EXPECT_STREQ(records[0].Time, "174115");
        EXPECT_EQ(records[0].FlagBit, 1);
        EXPECT_EQ(records[0].FlagLow, 3);
        EXPECT_EQ(records[0].CodeA, 3);
        EXPECT_EQ(records[0].CodeB, 9);
        EXPECT_STREQ(records[0].Text, "10000001");
        EXPECT_STREQ(records[1].Date, "20230517");
        EXPECT_STREQ(records[1].Text, "2");
        EXPECT_TRUE(records.untouched(2));
        EXPECT_EQ(gcu().pendingEvents(), 0u);

        // A second, freshly marked array is needed because the first now holds the collected
        // events, and they would hide an unwanted write.
        Records again;
        const Poll next = pollWith(c.pollingData, terminal_, again);
        ASSERT_EQ(next.result, CYNOR_OK);
        EXPECT_EQ(next.count, 0);
        EXPECT_TRUE(again.untouched(0));
    }
}

// Texts over 15 characters, or without a NUL inside their event, are cut to 15 plus the NUL;
// the record's 41 bytes are never passed.
TEST_P(GcuEvents, LongTextsAreCutToFifteenCharacters) {
    // The 6 bytes before the text and its 18 letters fill the 24-byte event exactly, so there is
    // no room for a NUL. The decoder has to stop at its own limit: reading on would take in the
    // CRC bytes that follow the event.
    Bytes noNul = qel412Event(0x1A4B1A4F, 0x01, 0x00, "ABCDEFGHIJKLMNOPQR", 24);
    scriptReply(eventReply(1, {noNul}));
    Records records;
    Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
    ASSERT_EQ(poll.result, CYNOR_OK);
    ASSERT_EQ(poll.count, 1);
    EXPECT_STREQ(records[0].Text, "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(records.untouched(1));

    // Here the text comes through the terminal's queue. Of its 32 characters the first 15 are
    // kept, which ends the result in the middle of a word.
    gcu().injectEvent({.timestamp = 0x1A4B1A4F, .text = "A text of thirty-two characters!"});
    Records injected;
    poll = pollWith(vqQEL412PollingData, terminal_, injected);
    ASSERT_EQ(poll.result, CYNOR_OK);
    ASSERT_EQ(poll.count, 1);
    EXPECT_STREQ(injected[0].Text, "A text of thirt");
    EXPECT_TRUE(injected.untouched(1));
}

// More than 30 events, and events of more than 24 bytes, are decoded within the reply and
// into records 0 .. E - 1 only; replies of 256 bytes and more come in the long form.
TEST_P(GcuEvents, ManyAndLargeEvents) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t textLength;  // QEL412 events of 6 + text + 1 bytes
    };
    // The text lengths follow from the event sizes: 12 - 7 = 5, 24 - 7 = 17, and so on. The events
    // alone take 480, 744, 720 and 600 bytes, so all four replies are long ones.
    const Case cases[] = {
        {"40 events of 12 bytes", 40, 5},
        {"31 events of 24 bytes", 31, 17},
        {"12 events of 60 bytes", 12, 53},
        {"3 events of 200 bytes", 3, 193},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.count; ++i) {
            // The number at the front, 100 to 139 at most, identifies the event even after its
            // text is cut to 15 characters. CodeB alone could not, since it wraps after 16 events:
            // events 0 and 16 both carry 0.
            std::string text = std::to_string(100 + i);
            text.resize(c.textLength, 'x');
            gcu().injectEvent({.timestamp = 0x1A4B1A4F,
                               .status = 0x01,
                               .codeB = static_cast<std::uint8_t>(i & 0x0F),
                               .text = text});
        }
        Records records;
        const Poll poll = pollWith(vqQEL412PollingData, terminal_, records);
        ASSERT_EQ(poll.result, CYNOR_OK) << c.name;
        ASSERT_EQ(poll.count, static_cast<int>(c.count)) << c.name;
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(records[i].CodeB, i & 0x0F) << c.name << " " << i;
            EXPECT_EQ(std::string(records[i].Text).substr(0, 3), std::to_string(100 + i)) << c.name;
            EXPECT_EQ(std::strlen(records[i].Text), std::min<std::size_t>(c.textLength, 15));
        }
        // The record just past the last event must keep its marks; an off-by-one in the decoding
        // loop would show here.
        EXPECT_TRUE(records.untouched(c.count)) << c.name;
    }
}

TEST_P(GcuEvents, NullRecordsAreRefusedBeforeAnythingIsSent) {
    int count = kUntouchedCount;
    EXPECT_EQ(vqQEL412PollingData(terminal_.handle(), 1, nullptr, &count, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_STREQ(CYNORLastErrorText(), "`records` is NULL");
    EXPECT_EQ(count, kUntouchedCount);
    EXPECT_TRUE(terminal_.frames().empty());
    // The count and the detail are optional.
    Records records;
    EXPECT_EQ(vqQEL437PollingData(terminal_.handle(), 1, records.records.data(), nullptr, nullptr,
                                  kTimeoutMs),
              CYNOR_OK);
}

// The transport's name becomes part of the test name, so a failure shows which of the two lines it
// happened on.
INSTANTIATE_TEST_SUITE_P(Transports, GcuEvents, testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return transportName(info.param); });

}  // namespace
