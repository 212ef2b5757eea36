// The node-addressed subcommands against the simulated terminal, in text and as JSON.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace cynor::clitest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 2024-03-15 13:45:09 as the terminal packs it (bytes 49 DB DE 60).
constexpr std::uint32_t kTimestamp = 0x60DEDB49;

TEST_F(CliTest, ClockSetThenGet) {
    const Json set = json(nodeArgs({"node", "clock", "set", "2024-03-15 13:45:09"}));
    EXPECT_EQ(set["clock"], "2024-03-15T13:45:09");
    EXPECT_EQ(set["weekday"], 5);  // a Friday
    const auto clock = sim_.node(1).clock();
    EXPECT_EQ(clock[0], 0x24);
    EXPECT_EQ(clock[1], 0x03);
    EXPECT_EQ(clock[2], 0x15);
    EXPECT_EQ(clock[3], 0x05);

    sim_.node(1).setClock({0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}, sim::NodeClock::Mode::Fixed);
    const Json get = json(nodeArgs({"node", "clock", "get"}));
    EXPECT_EQ(get["clock"], "2024-03-15T13:45:09");
    EXPECT_EQ(get["weekday"], 5);

    const Outcome text = run(nodeArgs({"node", "clock", "get"}));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "clock    2024-03-15T13:45:09\nweekday  5\n");
}

TEST_F(CliTest, ClockSetNowAndWeekdayOverride) {
    EXPECT_EQ(run(nodeArgs({"node", "clock", "set"})).exitCode, 0);
    const Json set =
        json(nodeArgs({"node", "clock", "set", "2030-01-02T03:04:05", "--weekday", "9"}));
    EXPECT_EQ(set["weekday"], 9);
    EXPECT_EQ(sim_.node(1).clock()[3], 0x09);
}

TEST_F(CliTest, NodeNumberSelectsTheTerminal) {
    sim_.node(7);
    json(nodeArgs({"--node", "7", "node", "memory", "write", "0x20", "AB"}));
    EXPECT_EQ(sim_.node(7).memory(0x20, 1), Bytes{0xAB});
    EXPECT_EQ(sim_.node(1).memory(0x20, 1), Bytes{0x00});
    // No terminal has node number 8: the request goes unanswered.
    const Outcome absent = run(nodeArgs({"--node", "8", "--timeout", "100", "node", "version"}));
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("1025"), std::string::npos) << absent.err;
    EXPECT_EQ(sim_.findNode(8), nullptr);
}

TEST_F(CliTest, MemoryWriteAndRead) {
    const Json written = json(nodeArgs({"node", "memory", "write", "0x100", "01 02 03"}));
    EXPECT_EQ(written["count"], 3);
    EXPECT_EQ(sim_.node(1).memory(0x100, 3), (Bytes{1, 2, 3}));
    const Json read = json(nodeArgs({"node", "memory", "read", "256", "3"}));
    EXPECT_EQ(read["address"], 256);
    EXPECT_EQ(read["data"], "01 02 03");
}

TEST_F(CliTest, VersionInTextAndJson) {
    const Outcome text = run(nodeArgs({"node", "version"}));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "version  QEL4S0 V12\n");
    EXPECT_EQ(json(nodeArgs({"node", "version"}))["version"], "QEL4S0 V12");
}

TEST_F(CliTest, Maintenance) {
    EXPECT_EQ(json(nodeArgs({"node", "erase"}))["ok"], true);
    EXPECT_EQ(sim_.node(1).eraseCount(), 1);
    json(nodeArgs({"node", "restart"}));
    EXPECT_EQ(sim_.node(1).restartCount(), 1);
    json(nodeArgs({"node", "restart", "--set"}));
    EXPECT_EQ(sim_.node(1).restartSetCount(), 1);
}

TEST_F(CliTest, CardsAddDeleteClearRead) {
    json(nodeArgs({"node", "cards", "add", "12345"}));
    json(nodeArgs({"node", "cards", "add", "--hex", "01 02 03 04"}));
    ASSERT_EQ(sim_.node(1).cards().size(), 2u);
    const Json page = json(nodeArgs({"node", "cards", "read", "0"}));
    EXPECT_EQ(page["count"], 304);
    EXPECT_EQ(page["data"].get<std::string>().substr(0, 8), "12 34 5F");
    json(nodeArgs({"node", "cards", "del", "12345"}));
    EXPECT_EQ(sim_.node(1).cards().size(), 1u);
    json(nodeArgs({"node", "cards", "clear"}));
    EXPECT_TRUE(sim_.node(1).cards().empty());
    // Deleting a card that is not listed: the terminal answers status 1.
    const Outcome missing = run(nodeArgs({"node", "cards", "del", "999"}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("error 1001"), std::string::npos);
}

TEST_F(CliTest, LogsPollCompressed) {
    ASSERT_TRUE(sim_.node(1).recordTransaction(0x05, kTimestamp, {0x12, 0x34, 0x5F}));
    const Json polled = json(nodeArgs({"node", "logs", "poll", "--compressed"}));
    ASSERT_EQ(polled["count"], 1);
    const Json& record = polled["records"][0];
    EXPECT_EQ(record["time"], "2024-03-15T13:45:09");
    EXPECT_EQ(record["card"], "12345");
    EXPECT_EQ(record["cardRaw"], "12345");
    EXPECT_EQ(record["cardForm"], "digits");
    EXPECT_EQ(record["code"], 2);
    EXPECT_EQ(record["flag"], 1);
    EXPECT_EQ(record["node"], 1);
    EXPECT_EQ(record["terminal"], "node:1@127.0.0.1:" + std::to_string(nodePort_));
    EXPECT_EQ(json(nodeArgs({"node", "logs", "poll", "--compressed"}))["count"], 0);
}

TEST_F(CliTest, LogsPollUncompressedAsTable) {
    sim_.node(1).setLogMode(sim::NodeLog::Mode::Uncompressed);
    ASSERT_TRUE(sim_.node(1).recordTransaction(0x01, kTimestamp, {0xAA, 0xBB}));
    const Outcome text = run(nodeArgs({"node", "logs", "poll"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("time                 code  flag  card   cardRaw  cardForm  node"),
              std::string::npos)
        << text.out;
    // 0xAABB is 43707.
    EXPECT_NE(text.out.find("2024-03-15T13:45:09  1     1     43707  AA BB    bytes     1"),
              std::string::npos)
        << text.out;
}

TEST_F(CliTest, LogsReadAllWalksEveryPageWithTheCarry) {
    // 30 compressed entries of 12 bytes cross the first 256-byte log page.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(
            sim_.node(1).recordTransaction(0x01, kTimestamp + static_cast<std::uint32_t>(i),
                                           {0x10, static_cast<std::uint8_t>(0x10 + i % 9)}));
    }
    const Json all = json(nodeArgs({"node", "logs", "read-all", "--compressed"}));
    ASSERT_EQ(all["count"], 30);
    EXPECT_EQ(all["records"][0]["time"], "2024-03-15T13:45:09");
    EXPECT_EQ(all["records"][29]["time"], "2024-03-15T13:45:38");
    EXPECT_EQ(all["records"][21]["card"], "1013");

    json(nodeArgs({"node", "logs", "clear"}));
    EXPECT_EQ(json(nodeArgs({"node", "logs", "read-all", "--compressed"}))["count"], 0);
}

TEST_F(CliTest, LogsReadAllUncompressed) {
    sim_.node(1).setLogMode(sim::NodeLog::Mode::Uncompressed);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(sim_.node(1).recordTransaction(0x00, kTimestamp, {0x01, 0x02, 0x03}));
    }
    const Json all = json(nodeArgs({"node", "logs", "read-all"}));
    ASSERT_EQ(all["count"], 20);
    EXPECT_EQ(all["records"][19]["card"], "66051");  // 0x010203
    EXPECT_EQ(all["records"][19]["cardRaw"], "01 02 03");
}

TEST_F(CliTest, RawNodeFrames) {
    const Json read = json(nodeArgs({"raw", "node", "1", "--type", "read"}));
    EXPECT_NE(read["header"].get<std::string>().find("node read reply"), std::string::npos);
    // 0x7E is the simulator's echo command.
    const Json write = json(nodeArgs({"raw", "node", "0x7E", "AA BB"}));
    EXPECT_NE(write["reply"].get<std::string>().find("7E AA BB"), std::string::npos);
    // The simulator's record of requests shows how the frame was split: 0x7E arrived as the
    // command and only AA BB as the payload. The check for an empty list must come first, because
    // back() on an empty vector is undefined.
    const auto requests = sim_.receivedRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().command, 0x7E);
    EXPECT_EQ(requests.back().payload, (Bytes{0xAA, 0xBB}));
    // A command the terminal does not know gets status 2, which the library reports as 1006.
    const Outcome unknown = run(nodeArgs({"raw", "node", "0x30", "AA BB"}));
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("1006"), std::string::npos) << unknown.err;
    // The raw frame has the same effect as the restart subcommand. The count is 1 because nothing
    // earlier in this test restarted the terminal.
    json(nodeArgs({"raw", "node", "0", "--type", "restart"}));
    EXPECT_EQ(sim_.node(1).restartCount(), 1);
}

}  // namespace
}  // namespace cynor::clitest
