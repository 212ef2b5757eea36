// Reply pacing through the DLL, over TCP and the Wine COM port: every transaction kind against
// the clean simulator, and replies in pieces, silence, a wrong CRC and failing statuses against
// the fault simulator, each run on a channel with prescribed pacing and on one with reply
// pacing. Both give the same result, the same reply bytes and the same error detail; a reply in
// pieces still takes its pieces' time under reply pacing.
#include <ostream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

using cynor::test::counting;

constexpr Transport kTransports[] = {Transport::Tcp, Transport::Com};

enum class Kind { NodeWrite, NodeRead, NodePolling, NodeRestart, GcuSet, GcuDump };

struct Case {
    const char* name;
    Simulator simulator;
    Kind kind;
    int command;
    std::size_t payloadSize;
    unsigned timeoutMs;
    int result;             // under both pacings
    std::uint64_t leastMs;  // under reply pacing: the pieces' intervals
};

// The fault simulator's pieces: node echo replies in 4 pieces 60 ms apart, GCU echo replies in
// 2 pieces 150 ms apart (tests/win32/wine_faults.sh).
const Case kCases[] = {
    {"node write", Simulator::Clean, Kind::NodeWrite, kEchoCommand, 12, kReplyTimeoutMs, 0, 0},
    {"node read", Simulator::Clean, Kind::NodeRead, kEchoCommand, 0, kReplyTimeoutMs, 0, 0},
    {"node polling", Simulator::Clean, Kind::NodePolling, 0x44, 0, kReplyTimeoutMs, 0, 0},
    {"node restart", Simulator::Clean, Kind::NodeRestart, 0, 0, kReplyTimeoutMs, 0, 0},
    {"gcu set", Simulator::Clean, Kind::GcuSet, kEchoCommand, 20, kReplyTimeoutMs, 0, 0},
    {"gcu set, long reply", Simulator::Clean, Kind::GcuSet, kEchoCommand, 300, kReplyTimeoutMs, 0,
     0},
    {"gcu dump", Simulator::Clean, Kind::GcuDump, kEchoCommand, 16, kReplyTimeoutMs, 0, 0},
    {"node reply in pieces", Simulator::Faults, Kind::NodeWrite, kNodePiecesCommand, 8,
     kReplyTimeoutMs, 0, 3 * 60},
    {"node silence", Simulator::Faults, Kind::NodeWrite, kNodeSilentCommand, 0, kShortTimeoutMs,
     CYNOR_E_TIMEOUT, 0},
    {"node wrong CRC", Simulator::Faults, Kind::NodeWrite, kNodeWrongCrcCommand, 0, kShortTimeoutMs,
     CYNOR_E_CRC_OR_STATUS2, 0},
    {"node status 3", Simulator::Faults, Kind::NodeWrite, kNodeStatus3Command, 0, kReplyTimeoutMs,
     CYNOR_E_STATUS3, 0},
    {"gcu reply in pieces", Simulator::Faults, Kind::GcuSet, kGcuPiecesCommand, 20, kReplyTimeoutMs,
     0, 150},
    {"gcu silence", Simulator::Faults, Kind::GcuSet, kGcuSilentCommand, 0, kShortTimeoutMs,
     CYNOR_E_TIMEOUT, 0},
    {"gcu status 1", Simulator::Faults, Kind::GcuSet, kGcuStatus1Command, 0, kReplyTimeoutMs,
     CYNOR_E_STATUS1_OR_BAD_NAME, 0},
};

struct Outcome {
    int result = -1;
    int length = -1;
    int detail = -7;
    std::vector<std::uint8_t> reply;
    std::uint64_t elapsedMs = 0;
};

Outcome runCase(int handle, const Case& c) {
    Outcome outcome;
    std::vector<std::uint8_t> reply(4096, 0xEE);
    const std::vector<std::uint8_t> payload = counting(c.payloadSize, 0x30);
    const int payloadLength = static_cast<int>(payload.size());
    outcome.length = c.kind == Kind::GcuSet ? 4000 : 276;
    const std::uint64_t start = nowMs();
    switch (c.kind) {
        case Kind::NodeWrite:
            outcome.result =
                CYNOR_FN(qelHWWriteCommand)(handle, 1, c.command, payload.data(), payloadLength,
                                            reply.data(), &outcome.length, c.timeoutMs);
            break;
        case Kind::NodeRead:
            outcome.result = CYNOR_FN(qelHWReadCommand)(handle, 1, c.command, nullptr, 0,
                                                        reply.data(), &outcome.length, c.timeoutMs);
            break;
        case Kind::NodePolling:
            outcome.result = CYNOR_FN(qelPollingCommand)(handle, 1, c.command, reply.data(),
                                                         &outcome.length, c.timeoutMs);
            break;
        case Kind::NodeRestart:
            outcome.result = CYNOR_FN(qelRestart)(handle, 1, c.timeoutMs);
            outcome.length = 0;
            break;
        case Kind::GcuSet:
            outcome.result =
                CYNOR_FN(vqQEL412Set)(handle, c.command, payload.data(), payloadLength,
                                      reply.data(), &outcome.length, &outcome.detail, c.timeoutMs);
            break;
        case Kind::GcuDump: {
            std::vector<std::uint8_t> dump = payload;
            dump.front() = kEchoCommand;  // a dump payload opening with the echo is echoed
            outcome.result =
                CYNOR_FN(vqQEL412Dump)(handle, dump.data(), payloadLength, reply.data(),
                                       &outcome.length, &outcome.detail, c.timeoutMs);
            break;
        }
    }
    outcome.elapsedMs = elapsedMs(start);
    // The reply's bytes count where the call wrote its length.
    const bool lengthWritten = outcome.length != (c.kind == Kind::GcuSet ? 4000 : 276);
    if (lengthWritten && outcome.length > 0 &&
        static_cast<std::size_t>(outcome.length) < reply.size()) {
        reply.resize(static_cast<std::size_t>(outcome.length));
        outcome.reply = reply;
    }
    return outcome;
}

Outcome runOnChannel(Transport transport, const Case& c, bool replyPacing) {
    SimulatorChannel channel;
    EXPECT_EQ(channel.open(transport, c.simulator), CYNOR_OK);
    if (replyPacing) {
        EXPECT_EQ(CYNOR_FN(CYNORSetChannelOption)(channel.handle(), CYNOR_OPTION_PACING,
                                                  CYNOR_PACING_REPLY),
                  CYNOR_OK);
    }
    return runCase(channel.handle(), c);
}

// The sequence byte of the echoed request differs from run to run.
std::vector<std::uint8_t> withoutSequence(std::vector<std::uint8_t> reply) {
    if (reply.size() > 1) {
        reply[1] = 0;
    }
    if (reply.size() >= 3) {
        reply.resize(reply.size() - 3);  // its CRC with it
    }
    return reply;
}

class ReplyPacing : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override { ASSERT_NE(library(), nullptr); }
};

TEST_P(ReplyPacing, GivesThePrescribedOutcomes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome prescribed = runOnChannel(GetParam(), c, false);
        const Outcome replied = runOnChannel(GetParam(), c, true);
        EXPECT_EQ(prescribed.result, c.result);
        EXPECT_EQ(replied.result, c.result);
        EXPECT_EQ(replied.length, prescribed.length);
        EXPECT_EQ(replied.detail, prescribed.detail);
        EXPECT_EQ(withoutSequence(replied.reply), withoutSequence(prescribed.reply));
        EXPECT_GE(replied.elapsedMs + kTickSlackMs, c.leastMs);
    }
}

TEST_P(ReplyPacing, TheGapIsKeptBeforeEachRequest) {
    SimulatorChannel channel;
    ASSERT_EQ(channel.open(GetParam(), Simulator::Clean), CYNOR_OK);
    auto set = CYNOR_FN(CYNORSetChannelOption);
    ASSERT_EQ(set(channel.handle(), CYNOR_OPTION_PACING, CYNOR_PACING_REPLY), CYNOR_OK);
    ASSERT_EQ(set(channel.handle(), CYNOR_OPTION_GAP_MS, 120), CYNOR_OK);
    const std::uint64_t start = nowMs();
    for (int i = 0; i < 3; ++i) {
        int result = -1;
        nodeWriteEcho(channel.handle(), 1, kEchoCommand, {0x01}, result);
        EXPECT_EQ(result, CYNOR_OK);
    }
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 3u * 120u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ReplyPacing, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return std::string(transportName(info.param));
                         });

}  // namespace
}  // namespace cynor::wintest
