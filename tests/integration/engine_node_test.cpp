// The node-addressed engine through its exports, against the simulator over loopback TCP and a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <array>

#include "engine_fixture.h"

namespace engine_test {
namespace {

constexpr std::uint8_t kCommand = 0x21;
constexpr int kNode = 5;

// The reply the simulated node terminal sends to a frame without payload: status 0 and the
// command byte echoed as the whole data area.
constexpr std::size_t kEchoReplySize = 14;

Bytes readFrame(std::uint8_t type, std::uint8_t node, std::uint8_t command,
                const Bytes& payload = {}) {
    const auto length = static_cast<std::uint8_t>(payload.size() + 1);
    Bytes body{0x19,   0x00,   node, 0x00, 0x00, 0x00, type, static_cast<std::uint8_t>(~length),
               length, command};
    body.insert(body.end(), payload.begin(), payload.end());
    return withTrailer(body);
}

int readCommand(Terminal& t, unsigned char* reply, int* replyLength,
                unsigned timeoutMs = kTimeoutMs, std::uint8_t command = kCommand) {
    return qelHWReadCommand(t.handle(), kNode, command, nullptr, 0, reply, replyLength, timeoutMs);
}

// ---- Both transports ---------------------------------------------------------------------

class NodeEngineOverTransport : public ::testing::TestWithParam<Transport> {};

TEST_P(NodeEngineOverTransport, ReadSendsFrameAndReturnsReply) {
    Terminal t(GetParam());
    ASSERT_TRUE(t.ready());
    std::array<unsigned char, 277> reply{};
    int length = 0;
    // Only the low 8 bits of node and command count; data is ignored by a read.
    const unsigned char ignored[] = {1, 2, 3};
    ASSERT_EQ(qelHWReadCommand(t.handle(), 0x100 + kNode, 0x300 + kCommand, ignored, 3,
                               reply.data(), &length, kTimeoutMs),
              0);
    const Bytes frame = t.lastFrame();
    ASSERT_EQ(frame.size(), 13u);
    EXPECT_EQ(frame, withSequence(readFrame(0x00, kNode, kCommand), frame[1]));

    ASSERT_EQ(length, static_cast<int>(kEchoReplySize));
    EXPECT_EQ(reply[7], 0);
    EXPECT_EQ(reply[9], 1);
    EXPECT_EQ(reply[10], kCommand);
    EXPECT_EQ(reply[13], 0x03);
    EXPECT_TRUE(cynor::frame::frameCrcMatches(Bytes(reply.begin(), reply.begin() + length)));
}

TEST_P(NodeEngineOverTransport, WriteCarriesPayload) {
    Terminal t(GetParam());
    ASSERT_TRUE(t.ready());
    const Bytes payload = counting(5);
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(qelHWWriteCommand(t.handle(), kNode, kCommand, payload.data(), 5, reply.data(),
                                &length, kTimeoutMs),
              0);
    const Bytes frame = t.lastFrame();
    EXPECT_EQ(frame, withSequence(readFrame(0x01, kNode, kCommand, payload), frame[1]));
    EXPECT_EQ(length, static_cast<int>(kEchoReplySize + payload.size()));
}

TEST_P(NodeEngineOverTransport, ReplyInThreePiecesIsGathered) {
    Terminal t(GetParam());
    ASSERT_TRUE(t.ready());
    // One piece before the first read, one for each of two further reads.
    t.fault(Family::Node, kCommand, piecesFault(3, 150ms));
    std::array<unsigned char, 277> reply{};
    int length = -1;
    EXPECT_EQ(readCommand(t, reply.data(), &length), 0);
    EXPECT_EQ(length, static_cast<int>(kEchoReplySize));
}

TEST_P(NodeEngineOverTransport, RestartSendsTypeElevenAfterLongerPause) {
    Terminal t(GetParam());
    ASSERT_TRUE(t.ready());
    const auto start = Clock::now();
    ASSERT_EQ(qelRestart(t.handle(), kNode, kTimeoutMs), 0);
    EXPECT_GE(millisecondsSince(start), 210);
    const Bytes frame = t.lastFrame();
    EXPECT_EQ(frame, withSequence(readFrame(0x11, kNode, 0x00), frame[1]));
}

TEST_P(NodeEngineOverTransport, ReadExReturnsDataArea) {
    Terminal t(GetParam());
    ASSERT_TRUE(t.ready());
    t.fault(Family::Node, kCommand, rawFault(shortReply(0, {kCommand, 1, 2, 3, 4, 5})));
    GuardedBuffer out(254);
    int outLength = -1;
    ASSERT_EQ(qelHWReadCommandEX(t.handle(), kNode, kCommand, nullptr, 0, out.data(), &outLength,
                                 kTimeoutMs),
              0);
    ASSERT_EQ(outLength, 5);
    EXPECT_EQ(out.first(5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(out.untouchedFrom(5));
}

INSTANTIATE_TEST_SUITE_P(Transports, NodeEngineOverTransport,
                         ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return transportName(info.param); });

// ---- Loopback TCP ------------------------------------------------------------------------

TEST(NodeEngine, StatusBytes) {
    struct Case {
        std::uint8_t status;
        int result;
    };
    const Case cases[] = {{0, 0},    {1, 1001}, {2, 1006}, {3, 1007},
                          {4, 1008}, {5, 0},    {7, 0},    {255, 0}};
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    for (const auto& c : cases) {
        t.fault(Family::Node, kCommand, statusFault(c.status));
        std::array<unsigned char, 277> reply{};
        int length = 0;
        EXPECT_EQ(readCommand(t, reply.data(), &length), c.result) << int(c.status);
        EXPECT_EQ(length, static_cast<int>(kEchoReplySize)) << "stored before the status check";
        EXPECT_EQ(reply[7], c.status);
    }
}

TEST(NodeEngine, MalformedReplies) {
    struct Case {
        const char* name;
        Fault fault;
        int result;
        int length;  // after the call; the caller passed 77
    };
    Bytes noEndByte = replyOfSize(20);
    noEndByte.back() = 0x55;  // the CRC does not cover the end byte
    Bytes shortNoEnd = replyOfSize(12);
    shortNoEnd.back() = 0x55;
    const Case cases[] = {
        {"12 bytes, CRC matches", rawFault(replyOfSize(12)), 1003, 12},
        {"length is checked before end byte", rawFault(shortNoEnd), 1003, 12},
        {"end byte missing, CRC matches", rawFault(noEndByte), 1005, 20},
        {"wrong CRC", wrongCrcFault(), 1006, 77},
        {"end byte dropped", dropEndFault(), 1006, 77},
        {"truncated", truncateFault(9), 1006, 77},
        {"two bytes", truncateFault(2), 1006, 77},
    };
    for (const auto& c : cases) {
        Terminal t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.fault(Family::Node, kCommand, c.fault);
        std::array<unsigned char, 277> reply{};
        int length = 77;
        // A short time-out: the further reads of an incomplete reply wait for nothing.
        EXPECT_EQ(readCommand(t, reply.data(), &length, 50), c.result) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
    }
}

TEST(NodeEngine, PiecesBeyondTheAllowance) {
    struct Case {
        const char* name;
        bool polling;
        int pieces;
        std::chrono::milliseconds delay;
        int result;
    };
    // Pieces further apart than the gather delay arrive one per further read.
    const Case cases[] = {
        {"read: 12 pieces, 6 reads", false, 12, 250ms, 1006},
        {"polling: 8 pieces, within 10 further reads", true, 8, 60ms, 0},
        {"polling: 20 pieces, 11 reads", true, 20, 150ms, 1006},
    };
    for (const auto& c : cases) {
        Terminal t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        const Bytes whole = replyOfSize(60);
        t.fault(Family::Node, kCommand, piecesFault(c.pieces, c.delay, rawFault(whole)));
        std::array<unsigned char, 277> reply{};
        int length = 77;
        const int result = c.polling ? qelPollingCommand(t.handle(), kNode, kCommand, reply.data(),
                                                         &length, kTimeoutMs)
                                     : readCommand(t, reply.data(), &length);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(length, c.result == 0 ? 60 : 77) << c.name;
    }
}

TEST(NodeEngine, CapacityBoundsTheReply) {
    struct Case {
        const char* name;
        bool polling;
        int stated;            // replyLength passed in
        std::size_t capacity;  // what the engine may fill
        std::size_t replySize;
        int result;
    };
    const Case cases[] = {
        {"read default 276 holds 270", false, 0, 276, 270, 0},
        {"read default 276, reply 300", false, -5, 276, 300, 1006},
        {"polling default 256, reply 270", true, 0, 256, 270, 1006},
        {"polling default 256 holds 256", true, 0, 256, 256, 0},
        {"stated 20, reply 50", false, 20, 20, 50, 1006},
    };
    for (const auto& c : cases) {
        Terminal t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.fault(Family::Node, kCommand, rawFault(replyOfSize(c.replySize)));
        GuardedBuffer reply(c.capacity + 1);
        int length = c.stated;
        const int result = c.polling ? qelPollingCommand(t.handle(), kNode, kCommand, reply.data(),
                                                         &length, kTimeoutMs)
                                     : readCommand(t, reply.data(), &length, 50);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(length, c.result == 0 ? static_cast<int>(c.replySize) : c.stated) << c.name;
        EXPECT_TRUE(reply.untouchedFrom(c.capacity + 1)) << c.name;
    }
}

TEST(NodeEngine, TimeoutIsRaisedToTenMilliseconds) {
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.fault(Family::Node, kCommand, silentFault());
    for (const unsigned timeout : {0u, 9u}) {
        std::array<unsigned char, 277> reply{};
        int length = 33;
        const auto start = Clock::now();
        EXPECT_EQ(readCommand(t, reply.data(), &length, timeout), CYNOR_E_TIMEOUT);
        EXPECT_GE(millisecondsSince(start), 10 + 100 + 10);
        EXPECT_EQ(length, 33);
    }
}

TEST(NodeEngine, RefusedCallsSendNothingAndTakeNoSequenceNumber) {
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(readCommand(t, reply.data(), &length), 0);
    const std::uint8_t first = t.lastFrame()[1];

    const Bytes big(268, 0x11);
    EXPECT_EQ(
        qelHWWriteCommand(t.handle(), kNode, 1, big.data(), 268, reply.data(), &length, kTimeoutMs),
        CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(
        qelHWWriteCommand(t.handle(), kNode, 1, big.data(), -1, reply.data(), &length, kTimeoutMs),
        CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(
        qelHWWriteCommand(t.handle(), kNode, 1, nullptr, 4, reply.data(), &length, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(readCommand(t, nullptr, &length), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelHWReadCommandEX(t.handle(), kNode, 1, nullptr, 0, nullptr, &length, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    // A handle that names no channel fails at the purge.
    EXPECT_EQ(qelHWReadCommand(1279, kNode, 1, nullptr, 0, reply.data(), &length, kTimeoutMs),
              CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelRestart(0, kNode, kTimeoutMs), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelPollingCommand(1279, kNode, 1, reply.data(), &length, kTimeoutMs),
              CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(t.frames().size(), 1u);

    // GCU-addressed frames count on their own.
    vqSetGcuID(1);
    int gcuLength = 0;
    std::array<unsigned char, 277> gcuReply{};
    EXPECT_EQ(
        vqQEL412Set(t.handle(), 0x7E, nullptr, 0, gcuReply.data(), &gcuLength, nullptr, kTimeoutMs),
        0);

    length = 0;
    ASSERT_EQ(qelPollingCommand(t.handle(), kNode, kCommand, reply.data(), &length, kTimeoutMs), 0);
    ASSERT_EQ(t.frames().size(), 3u);
    EXPECT_EQ(t.lastFrame()[1], static_cast<std::uint8_t>(first + 1));
}

TEST(NodeEngine, LargestPayloadFillsTheWorkBuffer) {
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.fault(Family::Node, 1, rawFault(shortReply(0, {1})));
    const Bytes payload = counting(267);
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(qelHWWriteCommand(t.handle(), kNode, 1, payload.data(), 267, reply.data(), &length,
                                kTimeoutMs),
              0);
    const Bytes frame = t.lastFrame();
    ASSERT_EQ(frame.size(), 280u);
    EXPECT_EQ(frame[8], 0x0C);  // low 8 bits of 268
    EXPECT_EQ(Bytes(frame.begin() + 10, frame.end() - 3), payload);
}

TEST(NodeEngine, ReadExEdgeCases) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        int outLength;
        Bytes data;  // expected start of out
        std::size_t untouchedFrom;
    };
    // A length byte of 255 on a 14-byte reply: the missing bytes come from the engine's zeroed
    // buffer, never from beyond it.
    Bytes claimsMore{0x19, 0, kNode, 0, 0, 0, 0, 0, 0x00, 0xFF, kCommand};
    claimsMore = withTrailer(claimsMore);
    Bytes claimsMoreData(254, 0);
    std::copy(claimsMore.begin() + 11, claimsMore.end(), claimsMoreData.begin());
    const Case cases[] = {
        {"length byte 0", shortReply(0, {}), 0, 0, {0, 0, 0, 0}, 4},
        {"length byte 1", shortReply(0, {kCommand}), 0, 0, {0, 0, 0, 0}, 4},
        {"status 3", shortReply(3, {kCommand, 9, 9, 9, 9, 9}), 1007, 0, {0, 0, 0, 0}, 4},
        {"length byte 255, 14 bytes", claimsMore, 0, 254, claimsMoreData, 254},
    };
    for (const auto& c : cases) {
        Terminal t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.fault(Family::Node, kCommand, rawFault(c.reply));
        GuardedBuffer out(254);
        int outLength = -1;
        EXPECT_EQ(qelHWReadCommandEX(t.handle(), kNode, kCommand, nullptr, 0, out.data(),
                                     &outLength, kTimeoutMs),
                  c.result)
            << c.name;
        EXPECT_EQ(outLength, c.outLength) << c.name;
        EXPECT_EQ(out.first(c.data.size()), c.data) << c.name;
        EXPECT_TRUE(out.untouchedFrom(c.untouchedFrom)) << c.name;
    }
}

TEST(NodeEngine, ReadExWithoutLengthPointer) {
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    std::array<unsigned char, 254> out{};
    EXPECT_EQ(qelHWReadCommandEX(t.handle(), kNode, kCommand, nullptr, 0, out.data(), nullptr,
                                 kTimeoutMs),
              0);
}

TEST(NodeEngine, RestartAllowances) {
    struct Case {
        const char* name;
        Fault fault;
        int result;
    };
    Bytes noEndByte = replyOfSize(13);
    noEndByte.back() = 0x00;
    const Case cases[] = {
        {"50 bytes: 30 then 20", rawFault(replyOfSize(50)), 0},
        {"60 bytes: 30 then 30", rawFault(replyOfSize(60)), 0},
        {"61 bytes exceed both allowances", rawFault(replyOfSize(61)), 1006},
        {"status 4", statusFault(4), 1008},
        {"13 bytes without end byte", rawFault(noEndByte), 1005},
    };
    for (const auto& c : cases) {
        Terminal t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.fault(Family::Node, 0x00, c.fault);
        EXPECT_EQ(qelRestart(t.handle(), kNode, 50), c.result) << c.name;
    }
}

TEST(NodeEngine, SequenceWrapsAfter256Frames) {
    Terminal t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    std::array<unsigned char, 277> reply{};
    for (int i = 0; i < 257; ++i) {
        int length = 0;
        ASSERT_EQ(qelPollingCommand(t.handle(), kNode, kCommand, reply.data(), &length, kTimeoutMs),
                  0);
    }
    const auto frames = t.frames();
    ASSERT_EQ(frames.size(), 257u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i][1], static_cast<std::uint8_t>(frames[i - 1][1] + 1)) << i;
    }
    EXPECT_EQ(frames[256][1], frames[0][1]);
}

}  // namespace
}  // namespace engine_test
