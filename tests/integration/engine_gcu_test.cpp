// The GCU-addressed engine through its exports, against the simulator over loopback TCP and a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include "cynor.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/gcu_calls.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using sim::Family;
using sim::Fault;
using sim::FaultMatch;
using namespace std::chrono_literals;

// Payloads count up from here.
constexpr std::uint8_t kPayloadStart = 0x30;

// A dump payload of size bytes (at least 1) that the simulated terminal echoes: the echo byte,
// then bytes counting up.
Bytes dumpEchoPayload(std::size_t size) {
    // Writing front() needs a non-empty payload, hence the minimum size. A size of 243 gives kEcho
    // and then 242 bytes from 0x31 on.
    Bytes payload = counting(size, kPayloadStart);
    payload.front() = kEcho;
    return payload;
}

// ---- Both transports ---------------------------------------------------------------------

class GcuEngineOverTransport : public SessionOverTransport<Family::Gcu> {};

TEST_P(GcuEngineOverTransport, SetSendsGoldenFrame) {
    vqSetGcuID(1);
    // The pointer is valid but the length passed is 0, so 0xEE must not turn up in the frame; the
    // comparison with the golden frame would show it.
    const unsigned char unused[] = {0xEE};
    GcuCall call;
    ASSERT_EQ(vqQEL412Set(handle(), 0x104, unused, 0, call.reply.data(), &call.length, &call.detail,
                          kTimeoutMs),
              0);
    const Bytes frame = lastFrame();
    // The sequence number at index 1 depends on the calls made before, so it is taken from the
    // captured frame and the comparison rests on the other bytes.
    EXPECT_EQ(frame, withSequence(kGoldenGcuSetFrame, frame[1]));
    // A short-form reply has 13 bytes around its data: 10 before it and 3 after. With 16 data
    // bytes that makes 29, and the end byte 0x03 sits at index 28.
    EXPECT_EQ(call.length, 13 + 16) << "the information block comes back as data";
    EXPECT_EQ(call.reply[call.length - 1], 0x03);
    // A successful call leaves the caller's detail as it was; only a reply with status 1 writes
    // it.
    EXPECT_EQ(call.detail, kUntouchedDetail);
}

TEST_P(GcuEngineOverTransport, PollingSendsGoldenFrame) {
    vqSetGcuID(1);
    GcuCall call;
    ASSERT_EQ(gcuPoll(handle(), 0x01, call), 0);
    const Bytes frame = lastFrame();
    EXPECT_EQ(frame, withSequence(kGoldenGcuPollingFrame, frame[1]));
    EXPECT_EQ(call.length, 14);  // the reply carries the event count 0
}

TEST_P(GcuEngineOverTransport, DumpOfTwoBytes) {
    // The two address bytes differ, so the frame shows their order: 0x0201 goes out as 0x01, 0x02,
    // low byte first.
    sim().gcu(0x0201);
    vqSetGcuID(0x0201);
    GcuCall call;
    call.length = 3;  // output only
    ASSERT_EQ(gcuDump(handle(), {kEcho, 0xCD}, call), 0);
    const Bytes frame = lastFrame();
    // The length byte 0x02 counts the dump payload alone. In a set frame the length covers the
    // command byte as well, which is why the two calls have different size limits.
    EXPECT_EQ(frame, withSequence(withTrailer({0x19, 0x00, 0x01, 0x02, 0x00, 0x00, 0x14, 0xFD, 0x02,
                                               kEcho, 0xCD}),
                                  frame[1]));
    // 13 bytes around two echoed bytes. The 3 passed in did not limit the reply, as it would have
    // limited a set.
    EXPECT_EQ(call.length, 15);
    EXPECT_EQ(call.reply[10], kEcho);
    EXPECT_EQ(call.reply[11], 0xCD);
}

TEST_P(GcuEngineOverTransport, LongFormSetAndReply) {
    // With the command byte, 243 payload bytes make 244, the first size that no longer fits the
    // short form.
    const Bytes payload = counting(243, kPayloadStart);
    GcuCall call;
    ASSERT_EQ(gcuSet(handle(), kEcho, payload, call), 0);
    const Bytes frame = lastFrame();
    ASSERT_EQ(frame.size(), 258u);
    // A zero in the one-byte length field marks the long form. The real length follows in two more
    // bytes, so the frame is 243 + 15 bytes where the short form would add 13.
    EXPECT_EQ(frame[8], 0x00);
    // The echoed data makes a long-form reply: data from byte 12, 15 bytes around it.
    ASSERT_EQ(call.length, 243 + 15);
    EXPECT_EQ(Bytes(call.reply.begin() + 12, call.reply.begin() + 12 + 243), payload);
}

TEST_P(GcuEngineOverTransport, ReplyInTwoPiecesIsCompletedByTheFollowUpRead) {
    // The second piece comes after the first read and before the follow-up read.
    spoilReplies(kEcho, piecesFault(2, 350ms));
    GcuCall call;
    const auto start = Clock::now();
    ASSERT_EQ(gcuSet(handle(), kEcho, counting(20, kPayloadStart), call), 0);
    // Reply pacing waits for the second piece only.
    EXPECT_GE(millisecondsSince(start), leastMsUnderPacing(10 + 200 + 300, 10 + 350));
    EXPECT_EQ(call.length, 20 + 13);
}

INSTANTIATE_TEST_SUITE_P(Transports, GcuEngineOverTransport, ::testing::ValuesIn(kTransports),
                         transportTestName);

// ---- Loopback TCP ------------------------------------------------------------------------

TEST(GcuEngine, UnitAddressTakesLowSixteenBits) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    // Both addresses need a simulated terminal. The second one is what remains of 0x12345 once the
    // bits above the sixteenth are cut off.
    t.sim().gcu(0x1234);
    t.sim().gcu(0x2345);
    EXPECT_EQ(vqSetGcuID(0x1234), 0x1234);
    GcuCall call;
    ASSERT_EQ(gcuPoll(t.handle(), 1, call), 0);
    EXPECT_EQ(t.lastFrame()[2], 0x34);
    EXPECT_EQ(t.lastFrame()[3], 0x12);

    // The return value is the full number passed in; the cut to 16 bits shows only in the frame,
    // as 0x45, 0x23.
    EXPECT_EQ(vqSetGcuID(0x12345), 0x12345);
    ASSERT_EQ(gcuSet(t.handle(), kEcho, {}, call), 0);
    EXPECT_EQ(t.lastFrame()[2], 0x45);
    EXPECT_EQ(t.lastFrame()[3], 0x23);
}

TEST(GcuEngine, FormBoundariesOnTheWire) {
    struct Case {
        bool dump;
        std::size_t payload;
        std::size_t frameSize;
    };
    // 243 is the largest length in the short form. A set reaches it with 242 payload bytes and its
    // command byte (242 + 13 = 255), a dump with 243 payload bytes (243 + 12 = 255). One byte more
    // adds two length bytes, hence 258 for both.
    const Case cases[] = {{false, 242, 255}, {false, 243, 258}, {true, 243, 255}, {true, 244, 258}};
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    for (const auto& c : cases) {
        // A new call for each case: length is the capacity on the way in, so a kept one would
        // bound the next set reply by the size of the one before.
        GcuCall call;
        // A dump takes no command argument, so its payload has to start with the echo byte itself;
        // a set passes kEcho separately.
        const Bytes payload =
            c.dump ? dumpEchoPayload(c.payload) : counting(c.payload, kPayloadStart);
        EXPECT_EQ(
            c.dump ? gcuDump(t.handle(), payload, call) : gcuSet(t.handle(), kEcho, payload, call),
            0);
        EXPECT_EQ(t.lastFrame().size(), c.frameSize) << (c.dump ? "dump " : "set ") << c.payload;
    }
}

TEST(GcuEngine, LargestPayloadsAreSent) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    FaultMatch anyGcuRequest;
    anyGcuRequest.family = Family::Gcu;
    // One short canned reply answers both calls, so the test does not depend on a reply of 64 KiB
    // fitting the caller's buffer.
    t.sim().addFault(anyGcuRequest, rawFault(shortReply(sim::kGcuSet, 0, {})));
    GcuCall call;
    // The two-byte length ends at 65535. A set gets there with 65534 bytes and the command byte, a
    // dump with 65535 bytes, and both frames come to 65549 bytes: 65534 + 15 and 65535 + 14.
    ASSERT_EQ(gcuSet(t.handle(), kEcho, counting(65534, kPayloadStart), call), 0);
    EXPECT_EQ(t.lastFrame().size(), 65549u);
    ASSERT_EQ(gcuDump(t.handle(), counting(65535, kPayloadStart), call), 0);
    EXPECT_EQ(t.lastFrame().size(), 65549u);
}

TEST(GcuEngine, RefusedPayloadsSendNothingAndTakeNoSequenceNumber) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    GcuCall call;
    ASSERT_EQ(gcuSet(t.handle(), kEcho, {}, call), 0);
    const std::uint8_t first = t.lastFrame()[1];

    // As long as the largest length tried below, so each positive length describes memory that
    // exists and only the limit can cause the refusal.
    const Bytes big(65541, 0x22);
    auto setLength = [&](int length) {
        return vqQEL412Set(t.handle(), kEcho, big.data(), length, call.reply.data(), &call.length,
                           &call.detail, kTimeoutMs);
    };
    auto dumpLength = [&](int length) {
        return vqQEL412Dump(t.handle(), big.data(), length, call.reply.data(), &call.length,
                            &call.detail, kTimeoutMs);
    };
    // 65535 is one too many for a set, since the command byte would make the length 65536. A
    // negative length gets the same code and is not taken as empty.
    for (const int length : {65541, -1, 65535}) {
        EXPECT_EQ(setLength(length), CYNOR_E_PAYLOAD_TOO_LONG) << "set " << length;
    }
    for (const int length : {65541, -1, 65536}) {
        EXPECT_EQ(dumpLength(length), CYNOR_E_PAYLOAD_TOO_LONG) << "dump " << length;
    }
    // Null data is refused only together with a length above 0; with length 0 it is a valid empty
    // payload. The calls after this one are refused for their null reply buffer.
    EXPECT_EQ(vqQEL412Set(t.handle(), kEcho, nullptr, 4, call.reply.data(), &call.length,
                          &call.detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(
        vqQEL412Set(t.handle(), kEcho, nullptr, 0, nullptr, &call.length, &call.detail, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412Dump(t.handle(), nullptr, 0, nullptr, &call.length, &call.detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(
        vqQEL412PollingCommand(t.handle(), 1, nullptr, &call.length, &call.detail, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    // A handle that names no channel fails at the purge.
    EXPECT_EQ(
        vqQEL412PollingCommand(1279, 1, call.reply.data(), &call.length, &call.detail, kTimeoutMs),
        CYNOR_E_BAD_HANDLE);
    // Only the first set reached the wire, so all the refusals came before sending.
    EXPECT_EQ(t.frames().size(), 1u);

    // Node-addressed frames count on their own.
    std::array<unsigned char, 277> nodeReply{};
    int nodeLength = 0;
    EXPECT_EQ(qelHWReadCommand(t.handle(), 1, kEcho, nullptr, 0, nodeReply.data(), &nodeLength,
                               kTimeoutMs),
              0);

    call.length = 0;  // the default capacity: the set reply above left 13 in it
    ASSERT_EQ(gcuPoll(t.handle(), 1, call), 0);
    ASSERT_EQ(t.frames().size(), 3u);
    // The poll follows the first set directly in the count, although refusals and a node frame lie
    // between. The cast lets the expected value wrap from 255 to 0.
    EXPECT_EQ(t.lastFrame()[1], static_cast<std::uint8_t>(first + 1));
}

TEST(GcuEngine, StatusTable) {
    struct Case {
        std::uint8_t status;
        int result;
        int detail;
    };
    // Only status 1 to 4 are errors. Other nonzero values, such as 5, 7 and 255, count as success.
    const Case cases[] = {{0, 0, kUntouchedDetail},    {1, 1001, 0x1234},
                          {2, 1006, kUntouchedDetail}, {3, 1007, kUntouchedDetail},
                          {4, 1008, kUntouchedDetail}, {5, 0, kUntouchedDetail},
                          {7, 0, kUntouchedDetail},    {255, 0, kUntouchedDetail}};
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    for (const auto& c : cases) {
        Fault fault = statusFault(c.status);
        // Every case plants a detail, so an untouched value for status 2 to 4 shows that the
        // engine passes it on for status 1 alone.
        fault.errorDetail = 0x1234;
        t.spoilReplies(kEcho, fault);
        GcuCall call;
        EXPECT_EQ(gcuSet(t.handle(), kEcho, {1, 2}, call), c.result) << int(c.status);
        EXPECT_EQ(call.detail, c.detail) << int(c.status);
        // The reply reaches the caller's buffer even when the status makes the call fail.
        EXPECT_EQ(call.reply[7], c.status);
    }
}

TEST(GcuEngine, StatusOneOfDumpAndPollingReportsDetail) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    Fault fault = statusFault(1);
    fault.errorDetail = 0xBEEF;
    t.spoilReplies(kDumpCommand, fault);
    GcuCall call;
    EXPECT_EQ(gcuDump(t.handle(), {1}, call), 1001);
    EXPECT_EQ(call.detail, 0xBEEF);

    // For a poll the fault is matched by the polling command, here 0x05, which has to equal the
    // one passed to gcuPoll below.
    t.spoilReplies(0x05, fault);
    GcuCall polled;
    EXPECT_EQ(gcuPoll(t.handle(), 0x05, polled), 1001);
    EXPECT_EQ(polled.detail, 0xBEEF);
    // 13 bytes around two data bytes, the size of the 16-bit detail.
    EXPECT_EQ(polled.length, 15);
}

TEST(GcuEngine, SetAndDumpRepliesThatFail) {
    struct Case {
        const char* name;
        bool dump;
        Fault fault;
        unsigned timeoutMs;
        int result;
        int length;  // the caller passed 0
    };
    // Thirty bytes that lack only the end byte. If the follow-up read brings the rest, the call
    // ends with 1005; if it brings nothing, the time-out is reported instead.
    Bytes wrongEnd = replyOfSize(30);
    wrongEnd.back() = 0x55;
    // Pieces 600 ms apart: the first read (210 ms in) and the follow-up read (510 ms in) each
    // take one piece, with 400 ms or more to spare before a late read could take two.
    const Case cases[] = {
        {"wrong CRC is not checked", false, wrongCrcFault(), kTimeoutMs, 0, 15},
        {"dump: wrong CRC is not checked", true, wrongCrcFault(), kTimeoutMs, 0, 14},
        {"12 bytes", false, rawFault(replyOfSize(12)), kTimeoutMs, 1003, 12},
        {"no end byte after the follow-up", false, piecesFault(2, 600ms, rawFault(wrongEnd)),
         kTimeoutMs, 1005, 30},
        {"whole reply without end byte: the follow-up read times out", false, rawFault(wrongEnd),
         50, CYNOR_E_TIMEOUT, 30},
        {"second piece later than the follow-up read", false,
         piecesFault(3, 600ms, rawFault(replyOfSize(30))), kTimeoutMs, 1005, 20},
        {"follow-up read times out", false, piecesFault(2, 1000ms, rawFault(replyOfSize(30))), 100,
         CYNOR_E_TIMEOUT, 15},
        {"silent, time-out 0", false, silentFault(), 0, CYNOR_E_TIMEOUT, 0},
    };
    // A new session for each case, so that pieces still on their way when a call gives up cannot
    // reach the next case.
    for (const auto& c : cases) {
        Session t(Transport::Tcp, Family::Gcu);
        ASSERT_TRUE(t.ready());
        t.spoilReplies(c.dump ? kDumpCommand : kEcho, c.fault);
        GcuCall call;
        const int result = c.dump ? gcuDump(t.handle(), {kEcho}, call, c.timeoutMs)
                                  : gcuSet(t.handle(), kEcho, {1, 2}, call, c.timeoutMs);
        EXPECT_EQ(result, c.result) << c.name;
        // The length is stored on failure too and counts what had arrived: three pieces of 10
        // bytes leave 20 after two reads.
        EXPECT_EQ(call.length, c.length) << c.name;
    }
}

TEST(GcuEngine, ConnectionClosedGivesShortReply) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    Fault fault;
    fault.closeConnection = true;
    t.spoilReplies(kEcho, fault);
    GcuCall call;
    // A nonzero start value, so that the 0 expected below proves that the engine wrote the length.
    call.length = 40;
    EXPECT_EQ(gcuSet(t.handle(), kEcho, {}, call), CYNOR_E_SHORT_REPLY);
    EXPECT_EQ(call.length, 0);
}

TEST(GcuEngine, ReadsStayWithinTheStatedBuffer) {
    struct Case {
        const char* name;
        bool dump;
        int stated;
        std::size_t bufferSize;  // what the export may touch
        Bytes reply;
        int result;
        int length;
    };
    Bytes openEnded = replyOfSize(3000);
    openEnded.back() = 0x55;
    // Each buffer is larger than the data it may receive; for a capacity of 20 it has 21 bytes. A
    // set stops at the capacity and fails with 1005 when the last byte stored is not the end byte.
    // A dump ignores the stated 5 and takes at most 2 * 1024 = 2048 bytes.
    const Case cases[] = {
        {"set: capacity 20, reply 50", false, 20, 21, replyOfSize(50), 1005, 20},
        {"set: default capacity holds 3000", false, 0, 65536, replyOfSize(3000), 0, 3000},
        {"dump: two reads of 1024", true, 5, 2049, openEnded, 1005, 2048},
        {"dump: length is output only", true, 5, 2049, replyOfSize(100), 0, 100},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp, Family::Gcu);
        ASSERT_TRUE(t.ready());
        t.spoilReplies(c.dump ? kDumpCommand : kEcho, rawFault(c.reply));
        GuardedBuffer reply(c.bufferSize);
        int length = c.stated;
        int detail = 0;
        // The exports are called directly, because the guarded buffer has to take the place of the
        // one in GcuCall.
        const int result =
            c.dump ? vqQEL412Dump(t.handle(), nullptr, 0, reply.data(), &length, &detail, 50)
                   : vqQEL412Set(t.handle(), kEcho, nullptr, 0, reply.data(), &length, &detail, 50);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_TRUE(reply.untouchedFrom(c.bufferSize)) << c.name;
    }
}

TEST(GcuEngine, NullOutputsAreNotWritten) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    // Status 1 is the case in which the engine has a detail to store, so it is the one that puts
    // the null pointer to the test.
    Fault fault = statusFault(1);
    fault.errorDetail = 3;
    t.spoilReplies(kEcho, fault);
    // Length 0 selects the default capacity, so the buffer must be large enough for that and not
    // just for the short reply.
    std::vector<unsigned char> reply(65536);
    int length = 0;
    EXPECT_EQ(
        vqQEL412Set(t.handle(), kEcho, nullptr, 0, reply.data(), &length, nullptr, kTimeoutMs),
        1001);
    EXPECT_GT(length, 0);
    // The set left its reply length here, and the poll would take that as its capacity.
    length = 0;
    EXPECT_EQ(vqQEL412PollingCommand(t.handle(), 1, reply.data(), &length, nullptr, kTimeoutMs), 0);
}

}  // namespace
}  // namespace cynor::test
