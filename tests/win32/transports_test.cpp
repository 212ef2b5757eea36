// The cases TCP and the Wine COM port share, each run over both: node transactions of every
// frame type and a short GCU set against the clean simulator, and, for both families, replies
// in pieces and a terminal that stays silent, against the fault simulator.
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/bytes.h"
#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

using cynor::test::counting;

constexpr Transport kTransports[] = {Transport::Tcp, Transport::Com};

std::string transportTestName(const ::testing::TestParamInfo<Transport>& info) {
    return transportName(info.param);
}

// ---- Clean simulator ---------------------------------------------------------------------

class Transactions : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        ASSERT_EQ(channel_.open(GetParam(), Simulator::Clean), CYNOR_OK);
    }
    int handle() const { return channel_.handle(); }

private:
    SimulatorChannel channel_;
};

TEST_P(Transactions, NodeTransactionsOfEveryFrameType) {
    const std::vector<std::uint8_t> payload = {0x10, 0x20, 0x30};
    int result = -1;
    const auto reply = nodeWriteEcho(handle(), 1, kEchoCommand, payload, result);
    ASSERT_EQ(result, CYNOR_OK);
    ASSERT_GE(reply.size(), 13u + payload.size());
    EXPECT_EQ(reply.front(), kStartByte);
    EXPECT_EQ(reply.back(), kEndByte);
    EXPECT_EQ(reply[kNodeDataOffset], kEchoCommand);
    EXPECT_EQ(slice(reply, kNodeDataOffset + 1, payload.size()), payload);

    unsigned char frame[300] = {};
    int length = 0;  // the default capacity
    EXPECT_EQ(
        CYNOR_FN(qelHWReadCommand)(handle(), 2, kEchoCommand, nullptr, 0, frame, &length, 1000),
        CYNOR_OK);
    EXPECT_GE(length, 13);
    EXPECT_EQ(frame[kNodeDataOffset], kEchoCommand);

    length = 0;
    EXPECT_EQ(CYNOR_FN(qelPollingCommand)(handle(), 3, 0x44, frame, &length, 1000), CYNOR_OK);
    EXPECT_GE(length, 13);

    unsigned char data[300] = {};
    int dataLength = -1;
    EXPECT_EQ(CYNOR_FN(qelHWReadCommandEX)(handle(), 4, kEchoCommand, nullptr, 0, data, &dataLength,
                                           1000),
              CYNOR_OK);
    EXPECT_EQ(dataLength, 0) << "the echo carries the command byte alone";

    EXPECT_EQ(CYNOR_FN(qelRestart)(handle(), 5, 1000), CYNOR_OK);
}

TEST_P(Transactions, GcuSetEchoesAShortPayload) {
    const std::vector<std::uint8_t> payload = counting(30, 0x40);
    int result = -1;
    const auto reply = gcuSet(handle(), kEchoCommand, payload, result);
    ASSERT_EQ(result, CYNOR_OK);
    EXPECT_EQ(reply.back(), kEndByte);
    EXPECT_EQ(slice(reply, kGcuShortDataOffset, payload.size()), payload);
}

INSTANTIATE_TEST_SUITE_P(Channels, Transactions, ::testing::ValuesIn(kTransports),
                         transportTestName);

// ---- Fault simulator ---------------------------------------------------------------------

// What a fault case needs of one family: the commands the fault simulator spoils, a
// transaction whose reply echoes the payload, and one that waits kShortTimeoutMs for its reply.
struct Family {
    const char* name;
    int piecesCommand;
    int silentCommand;
    // The payload as the reply carries it back; the result code through result.
    std::vector<std::uint8_t> (*echo)(int handle, int command,
                                      const std::vector<std::uint8_t>& payload, int& result);
    // The result code; the family's error detail, if it has one, through detail.
    int (*awaitReply)(int handle, int command, int& detail);
};

std::vector<std::uint8_t> nodeEcho(int handle, int command,
                                   const std::vector<std::uint8_t>& payload, int& result) {
    return slice(nodeWriteEcho(handle, 1, command, payload, result), kNodeDataOffset + 1,
                 payload.size());
}

std::vector<std::uint8_t> gcuEcho(int handle, int command, const std::vector<std::uint8_t>& payload,
                                  int& result) {
    return slice(gcuSet(handle, command, payload, result), kGcuShortDataOffset, payload.size());
}

int nodeAwaitReply(int handle, int command, int&) {
    unsigned char reply[300] = {};
    int length = 0;
    return CYNOR_FN(qelHWReadCommand)(handle, 1, command, nullptr, 0, reply, &length,
                                      kShortTimeoutMs);
}

int gcuAwaitReply(int handle, int command, int& detail) {
    unsigned char reply[300] = {};
    int length = static_cast<int>(sizeof reply) - 1;
    const unsigned char payload[2] = {1, 2};
    return CYNOR_FN(vqQEL412Set)(handle, command, payload, 2, reply, &length, &detail,
                                 kShortTimeoutMs);
}

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

const Family kFamilies[] = {
    {"Node", kNodePiecesCommand, kNodeSilentCommand, nodeEcho, nodeAwaitReply},
    {"Gcu", kGcuPiecesCommand, kGcuSilentCommand, gcuEcho, gcuAwaitReply},
};

using FaultParam = std::tuple<Transport, Family>;

class Faults : public ::testing::TestWithParam<FaultParam> {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        ASSERT_EQ(channel_.open(std::get<Transport>(GetParam()), Simulator::Faults), CYNOR_OK);
    }
    int handle() const { return channel_.handle(); }
    const Family& family() const { return std::get<Family>(GetParam()); }

private:
    SimulatorChannel channel_;
};

// Pieces come 60 ms (node) or 150 ms (GCU) apart; on a COM port each piece ends a serial read
// (50 ms interval time-out), and the gather reads collect the rest.
TEST_P(Faults, RepliesInPiecesAreGathered) {
    const std::vector<std::uint8_t> payload = counting(40, 1);
    int result = -1;
    const auto echoed = family().echo(handle(), family().piecesCommand, payload, result);
    ASSERT_EQ(result, CYNOR_OK);
    EXPECT_EQ(echoed, payload);
}

TEST_P(Faults, SilentTerminalTimesOut) {
    int detail = -7;
    const std::uint64_t start = nowMs();
    EXPECT_EQ(family().awaitReply(handle(), family().silentCommand, detail), CYNOR_E_TIMEOUT);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, kShortTimeoutMs);
    EXPECT_EQ(detail, -7) << "written only for status 1";
}

INSTANTIATE_TEST_SUITE_P(Channels, Faults,
                         ::testing::Combine(::testing::ValuesIn(kTransports),
                                            ::testing::ValuesIn(kFamilies)),
                         [](const ::testing::TestParamInfo<FaultParam>& info) {
                             return std::string(transportName(std::get<Transport>(info.param))) +
                                    std::get<Family>(info.param).name;
                         });

}  // namespace
}  // namespace cynor::wintest
