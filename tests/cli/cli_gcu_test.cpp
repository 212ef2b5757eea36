// The GCU-addressed subcommands against the simulated terminal, in text and as JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cli_fixture.h"
#include "support/frame_bytes.h"

namespace cynor::clitest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream closes on return, so the bytes are on disk before a test starts the program that
// reads them. Binary mode keeps Windows from expanding 0x0A bytes.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing yields an empty vector, so a comparison with expected content fails
// instead of the read throwing.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(CliTest, ParametersAndInformation) {
    sim::GcuTerminal::ParameterBlock block{1, 2, 8, 4, 5, 6, 7, 8, 9, 10};
    sim_.gcu(1).setParameterBlock(block);
    const Json params = json(gcuArgs({"gcu", "params", "read"}));
    EXPECT_EQ(params["data"], "01 02 08 04 05 06 07 08 09 0A");
    EXPECT_EQ(params["count"], 10);
    json(gcuArgs({"gcu", "params", "write", "11 22 33"}));
    EXPECT_EQ(sim_.gcu(1).parameterBlock()[0], 0x11);

    const Json info = json(gcuArgs({"gcu", "info"}));
    EXPECT_EQ(info["count"], 16);
    const Outcome text = run(gcuArgs({"gcu", "info"}));
    EXPECT_EQ(text.out.rfind("count  16\ndata   ", 0), 0u) << text.out;
}

TEST_F(CliTest, UnitAddressSelectsTheTerminal) {
    sim_.gcu(0x1234);
    json(gcuArgs({"--gcu", "0x1234", "gcu", "init", "7"}));
    EXPECT_EQ(sim_.gcu(0x1234).initialValue(), std::optional<std::uint8_t>(7));
    EXPECT_FALSE(sim_.gcu(1).initialValue().has_value());
}

TEST_F(CliTest, InitEepromReaderSramDoor) {
    json(gcuArgs({"gcu", "init", "255"}));
    EXPECT_EQ(sim_.gcu(1).initialValue(), std::optional<std::uint8_t>(0xFF));
    json(gcuArgs({"gcu", "eeprom", "write", "10 00 AA BB"}));
    EXPECT_EQ(sim_.gcu(1).eeprom(0x10, 2), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(json(gcuArgs({"gcu", "eeprom", "read", "10 00 02"}))["data"], "AA BB");
    json(gcuArgs({"gcu", "reader", "set", "01 02"}));
    EXPECT_EQ(sim_.gcu(1).cardReaderSetting(), (Bytes{1, 2}));
    json(gcuArgs({"gcu", "sram", "write", "0x40", "01 02 03"}));
    EXPECT_EQ(sim_.gcu(1).sram(0x40, 3), (Bytes{1, 2, 3}));
    Bytes big(300);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    writeBytes(path("sram.bin"), big);
    EXPECT_EQ(json(gcuArgs({"gcu", "sram", "write", "0x100", path("sram.bin")}))["count"], 300);
    EXPECT_EQ(sim_.gcu(1).sram(0x100, 300), big);
    json(gcuArgs({"gcu", "door", "open"}));
    EXPECT_EQ(sim_.gcu(1).remoteOpenings(), 1);
}

TEST_F(CliTest, TimeSetThenGet) {
    json(gcuArgs({"gcu", "time", "set", "2026-03-15T09:30:05"}));
    EXPECT_EQ(sim_.gcu(1).clock(),
              (sim::GcuTerminal::Clock{0x26, 0x03, 0x15, 0x00, 0x09, 0x30, 0x05}));
    const Json time = json(gcuArgs({"gcu", "time", "get"}));
    EXPECT_EQ(time["clock"], "2026-03-15T09:30:05");
    EXPECT_EQ(time["weekday"], 0);
}

TEST_F(CliTest, TablesThroughFiles) {
    Bytes table(128);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(255 - i);
    writeBytes(path("table.bin"), table);
    EXPECT_EQ(json(gcuArgs({"gcu", "table", "write", "2", path("table.bin")}))["count"], 128);
    EXPECT_EQ(sim_.gcu(1).tableMemory(256, 128), table);
    const Json read = json(gcuArgs({"gcu", "table", "read", "2", path("copy.bin")}));
    EXPECT_EQ(read["count"], 128);
    EXPECT_EQ(readBytes(path("copy.bin")), table);
    json(gcuArgs({"gcu", "table", "write", "1", "--ex", path("table.bin")}));
    EXPECT_EQ(sim_.gcu(1).tableMemory(256, 128), table);
    const Json hex = json(gcuArgs({"gcu", "table", "read", "3", "--ex"}));
    EXPECT_EQ(hex["bank"], "ex");
    EXPECT_EQ(hex["count"], 256);
}

TEST_F(CliTest, UsersFromCsvInBatches) {
    std::string csv = "id,value,name\n# a comment\n\n";
    for (int i = 0; i < 40; ++i) {
        csv += std::to_string(1000 + i) + "," + std::to_string(i) + ",N" + std::to_string(i) + "\n";
    }
    std::ofstream(path("users.csv")) << csv;
    // 40 users of 18 bytes need two requests of at most 512 bytes.
    const Json added = json(gcuArgs({"gcu", "users", "add", path("users.csv")}));
    EXPECT_EQ(added["count"], 40);
    EXPECT_EQ(added["requests"], 2);
    EXPECT_EQ(sim_.gcu(1).users().size(), 40u);

    const Json user = json(gcuArgs({"gcu", "users", "query", "1007"}));
    EXPECT_EQ(user["id"], "1007");
    EXPECT_EQ(user["value"], 7);
    EXPECT_EQ(user["name"], "N7");
    json(gcuArgs({"gcu", "users", "delete", "1007"}));
    EXPECT_EQ(sim_.gcu(1).users().size(), 39u);
    json(gcuArgs({"gcu", "users", "clear"}));
    EXPECT_TRUE(sim_.gcu(1).users().empty());
}

TEST_F(CliTest, UserThatDoesNotFitSendsNothing) {
    std::ofstream(path("users.csv")) << "1,1,ANN\n123456789,2,BO\n";
    const Outcome result = run(gcuArgs({"gcu", "users", "add", path("users.csv")}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("error 1101"), std::string::npos) << result.err;
    EXPECT_TRUE(sim_.receivedRequests().empty());
    std::ofstream(path("bad.csv")) << "1,lots,ANN\n";
    const Outcome bad = run(gcuArgs({"gcu", "users", "add", path("bad.csv")}));
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_NE(bad.err.find("bad.csv:1"), std::string::npos) << bad.err;
}

TEST_F(CliTest, RawGcuFrames) {
    const Json set = json(gcuArgs({"raw", "gcu", "4"}));
    EXPECT_NE(set["header"].get<std::string>().find("gcu set reply seq="), std::string::npos);
    const Json poll = json(gcuArgs({"raw", "gcu", "1", "--type", "poll"}));
    EXPECT_NE(poll["header"].get<std::string>().find("gcu poll reply"), std::string::npos);
    const auto requests = sim_.receivedRequests();
    // The assertion stops the test before requests[1] is read from a shorter list, and also shows
    // that each command sent exactly one request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].frameType, sim::kGcuPolling);
}

TEST_F(CliTest, EventsPoll) {
    // One QEL412 event: timestamp 0x1A4B1A4F, status 0xA7, code 0x5C, text "CARD1".
    Bytes event{0x4F, 0x1A, 0x4B, 0x1A, 0xA7, 0x5C, 'C', 'A', 'R', 'D', '1', 0};
    Bytes data{1};
    data.insert(data.end(), event.begin(), event.end());
    sim::Fault fault;
    fault.rawReply = cynor::test::shortReply(sim::kGcuPolling, 0x00, data);
    sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuPolling}, fault);
    Outcome result = run(gcuArgs({"gcu", "events", "poll", "--json"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json polled = Json::parse(result.out);
    ASSERT_EQ(polled["count"], 1);
    const Json& e = polled["events"][0];
    EXPECT_EQ(e["time"], "2006-09-05T17:41:15");
    EXPECT_EQ(e["terminal"], "gcu:1@127.0.0.1:" + std::to_string(gcuPort_));
    EXPECT_EQ(e["flagBit"], 1);
    EXPECT_EQ(e["flagLow"], 3);
    EXPECT_EQ(e["flagHigh"], 10);
    EXPECT_EQ(e["codeA"], 5);
    EXPECT_EQ(e["codeB"], 12);
    EXPECT_EQ(e["text"], "CARD1");
}

TEST_F(CliTest, FingerprintInfoAndModule) {
    const Outcome info = run(gcuArgs({"gcu", "fp", "info", "--json"}));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Json::parse(info.out).contains("data"));
    const Outcome module = run(gcuArgs({"gcu", "fp", "module", "01 02", "--json"}));
    ASSERT_EQ(module.exitCode, 0) << module.err;
    EXPECT_TRUE(Json::parse(module.out).contains("count"));
}

TEST_F(CliTest, FingerprintFilesOfTheWrongSize) {
    writeBytes(path("short.bin"), Bytes(100));
    const Outcome upload = run(gcuArgs({"gcu", "fp", "upload", path("short.bin")}));
    EXPECT_EQ(upload.exitCode, 3);
    EXPECT_NE(upload.err.find("whole records of 278 bytes"), std::string::npos) << upload.err;
    const Outcome master = run(gcuArgs({"gcu", "fp", "master", "set", path("short.bin")}));
    EXPECT_EQ(master.exitCode, 3);
    EXPECT_NE(master.err.find("772 bytes"), std::string::npos) << master.err;
}

TEST_F(CliTest, DumpWritesTheStreamedBlocks) {
    // Start reply, one block with 6 file bytes (3 header bytes first), then a short end block.
    const Bytes block{0xA0, 0xA1, 0xA2, 1, 2, 3, 4, 5, 6};
    for (const Bytes& data : {Bytes{0, 0, 0}, block, Bytes{0, 0, 0}}) {
        sim::Fault fault;
        fault.rawReply = cynor::test::shortReply(sim::kGcuDump, 0x00, data);
        fault.times = 1;
        sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuDump}, fault);
    }
    const Outcome result = run(gcuArgs({"gcu", "dump", "file", path("file.bin"), "--json"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(path("file.bin")), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Json::parse(result.out)["count"], 6);
    EXPECT_EQ(Json::parse(result.out)["blocks"], 1);
    // stderr is a pipe here, not a terminal: no progress redrawn, only the final line.
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("dump: complete: 6 bytes in 1 blocks, "), std::string::npos)
        << result.err;
}

TEST_F(CliTest, BinToText) {
    // Records of L + 6 bytes, L being parameter byte 2.
    sim_.gcu(1).setParameterBlock({0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    // With L = 8 the record has 14 bytes: a 4-byte timestamp, low byte first and packed as in the
    // event test, two single bytes, then 8 bytes whose last two are the value. 0x39, 0x30 read low
    // byte first is 0x3039, or 12345.
    Bytes record{0x5E, 0xDB, 0x62, 0x5D, 7, 123, 'A', 'N', 'N', 0, 0, 0, 0x39, 0x30};
    writeBytes(path("log.bin"), record);
    const Outcome result = run(gcuArgs({"bin2txt", path("log.bin"), path("log.txt")}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes text = readBytes(path("log.txt"));
    const std::string line(text.begin(), text.end());
    EXPECT_EQ(line.rfind("2023/05/17 13:45:30", 0), 0u) << line;
    // The value is looked for only in this second conversion, where --with-value asks for it.
    ASSERT_EQ(run(gcuArgs({"bin2txt", path("log.bin"), path("log2.txt"), "--with-value"})).exitCode,
              0);
    const Bytes withValue = readBytes(path("log2.txt"));
    EXPECT_NE(std::string(withValue.begin(), withValue.end()).find("12345"), std::string::npos);
}

}  // namespace
}  // namespace cynor::clitest

namespace cynor::clitest {
namespace {

// Polls whose replies do not fit the model's events are refused with exit 4, never printed: a
// QEL437 terminal polled as a QEL412 and the reverse, and a GCU poll that a node terminal
// answers (polling frames look alike in both families), with its logged swipes or with none.
TEST_F(CliTest, PollsThatDoNotFitTheModelAreRefused) {
    // 2027-01-02 00:35:09 packed.
    constexpr std::uint32_t kSwipe = 0x6C4408C9;
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> arguments;
    };
    const std::string gcu = std::to_string(gcuPort_);
    const std::string node = std::to_string(nodePort_);
    const Case cases[] = {
        {"412 asked of a 437",
         [&] {
             sim_.gcu(1).setModel(sim::GcuModel::Qel437);
             sim_.gcu(1).injectEvent({kSwipe, 0x01, 0, 0, "10000001"});
         },
         {"--host", "127.0.0.1", "--tcp-port", gcu, "--model", "412"}},
        {"437 asked of a 412",
         [&] {
             sim_.gcu(1).setModel(sim::GcuModel::Qel412);
             sim_.gcu(1).injectEvent({kSwipe, 0x01, 0, 0, "1"});
         },
         {"--host", "127.0.0.1", "--tcp-port", gcu, "--model", "437"}},
        {"a node port",
         [&] {
             for (std::uint32_t i = 0; i < 3; ++i) {
                 sim_.node(1).recordTransaction(0x01, kSwipe + i, {0x10, 0x00, 0x00, 0x01});
             }
         },
         {"--host", "127.0.0.1", "--tcp-port", node}},
        {"a node port with nothing logged", [] {}, {"--host", "127.0.0.1", "--tcp-port", node}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        std::vector<std::string> arguments = c.arguments;
        for (const char* word : {"gcu", "events", "poll", "--json"}) arguments.push_back(word);
        const Outcome result = run(arguments);
        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        EXPECT_EQ(Json::parse(result.out)["error"]["name"], "mismatch") << result.out;
        EXPECT_NE(result.err.find("does not fit the events of a QEL4"), std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace cynor::clitest
