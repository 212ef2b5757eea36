// The cynor-sim program, run as a child process: endpoints printed on stdout, the terminals
// named on the command line and silence for every other address, the status of unknown
// commands, faults from the command line, the state file loaded at start and written at exit,
// synthetic card swipes, and a clean exit on SIGINT and SIGTERM.
#include "sim_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frames.h"
#include "simulator.h"
#include "state_file.h"
#include "support/frame_bytes.h"
#include "support/programs.h"
#include "support/streams.h"

namespace cynor::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kEcho = sim::NodeTerminal::kEchoCommand;
constexpr std::size_t kStatusOffset = 7;

// The next reply on the stream; empty when none comes. Replies here are in the short form:
// their data count in byte 9, 13 bytes around the data. Bytes after it stay in pending.
Bytes nextReply(Stream& host, Bytes& pending) {
    while (pending.size() < 10 || pending.size() < std::size_t{pending[9]} + 13) {
        const Bytes more = host.readOnce(kStreamWait);
        if (more.empty()) return {};
        pending.insert(pending.end(), more.begin(), more.end());
    }
    const auto end = pending.begin() + pending[9] + 13;
    Bytes reply(pending.begin(), end);
    pending.erase(pending.begin(), end);
    return reply;
}

// Sends the request, then a probe that a served terminal answers; true when the request got a
// reply before the probe's. Silence shows without a time limit: the first reply is the probe's.
bool answeredBeforeProbe(Stream& host, const Bytes& request, const Bytes& probe) {
    if (!host.write(request) || !host.write(probe)) return false;
    Bytes pending;
    const Bytes first = nextReply(host, pending);
    if (answersRequest(first, probe)) return false;
    const bool probeFollows = answersRequest(nextReply(host, pending), probe);
    return answersRequest(first, request) && probeFollows;
}

class SimProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(programPath())) GTEST_SKIP() << "cynor-sim is not built";
    }
};

TEST_F(SimProgram, PrintsItsEndpointsServesThemAndStopsOnSignals) {
    for (int signal : {SIGINT, SIGTERM}) {
        Program program({"--tcp", "127.0.0.1:0", "--pty"});
        std::istringstream tcp(program.line());
        std::string kind, address;
        int port = 0;
        tcp >> kind >> address >> port;
        ASSERT_EQ(kind, "tcp");
        EXPECT_EQ(address, "127.0.0.1");
        ASSERT_GT(port, 0);
        const std::string pty = program.line();
        ASSERT_EQ(pty.rfind("pty /dev/", 0), 0u) << pty;

        const Bytes request = nodeRequest(1, 1, sim::kNodeRead, 1);
        Stream client = Stream::connectTcp(static_cast<std::uint16_t>(port));
        ASSERT_TRUE(client.write(request));
        EXPECT_TRUE(answersRequest(client.readReply(), request));
        Stream host = Stream::openTerminal(pty.substr(4));
        ASSERT_TRUE(host.write(request));
        EXPECT_TRUE(answersRequest(host.readReply(), request));

        EXPECT_EQ(program.stopWith(signal), 0);
    }
}

// Without --node and --gcu the program serves node 1 and GCU unit 1; with them, exactly the
// terminals named, and every other address is silent.
TEST_F(SimProgram, ServesTheTerminalsNamedAndNoOther) {
    struct Served {
        std::vector<std::string> arguments;
        std::vector<Bytes> answered;
        std::vector<Bytes> silent;
        Bytes probe;
        std::string terminalsLine;
    };
    const Served cases[] = {
        {{},
         {nodeRequest(1, 1, sim::kNodeRead, kEcho),
          gcuRequest(2, 1, sim::kGcuSet, kEcho, {}, true)},
         {nodeRequest(3, 2, sim::kNodeRead, kEcho), gcuRequest(4, 2, sim::kGcuSet, kEcho, {}, true),
          gcuRequest(5, 0x0101, sim::kGcuSet, kEcho, {}, true)},
         nodeRequest(0xEE, 1, sim::kNodeRead, kEcho),
         "cynor-sim: terminals node 1, gcu 1 (412)"},
        {{"--node", "3", "--node", "0x10", "--gcu", "0x0203", "--model", "437", "--gcu", "7"},
         {nodeRequest(1, 3, sim::kNodeRead, kEcho), nodeRequest(2, 16, sim::kNodeWrite, kEcho, {1}),
          gcuRequest(3, 0x0203, sim::kGcuSet, kEcho, {}, true),
          gcuRequest(4, 7, sim::kGcuDump, 0, {0x02}, true)},
         {nodeRequest(5, 1, sim::kNodeRead, kEcho), nodeRequest(6, 7, sim::kNodeRead, kEcho),
          gcuRequest(7, 1, sim::kGcuSet, kEcho, {}, true),
          gcuRequest(8, 3, sim::kGcuSet, kEcho, {}, true),
          // Polling frames on this node-polling endpoint: unit 7 has no node twin.
          gcuRequest(9, 7, sim::kGcuPolling, 1, {}, true)},
         nodeRequest(0xEE, 3, sim::kNodeRead, kEcho),
         "cynor-sim: terminals node 3, node 16, gcu 7 (412), gcu 515 (437)"},
        {{"--gcu", "9"},
         {gcuRequest(1, 9, sim::kGcuSet, kEcho, {}, true)},
         {nodeRequest(2, 1, sim::kNodeRead, kEcho), nodeRequest(3, 9, sim::kNodeRead, kEcho),
          gcuRequest(4, 1, sim::kGcuSet, kEcho, {}, true)},
         gcuRequest(0xEE, 9, sim::kGcuSet, kEcho, {}, true),
         "cynor-sim: terminals gcu 9 (412)"},
    };
    for (const Served& c : cases) {
        std::vector<std::string> arguments{"--tcp", "127.0.0.1:0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Program program(arguments);
        const std::uint16_t port = program.tcpPort();
        ASSERT_NE(port, 0);
        EXPECT_EQ(program.errorLine(), c.terminalsLine);
        Stream host = Stream::connectTcp(port);
        for (const Bytes& request : c.answered) {
            EXPECT_TRUE(answeredBeforeProbe(host, request, c.probe)) << c.terminalsLine;
        }
        for (const Bytes& request : c.silent) {
            EXPECT_FALSE(answeredBeforeProbe(host, request, c.probe))
                << c.terminalsLine << ": address " << int{request[2]} + 256 * request[3];
        }
        EXPECT_EQ(program.stopWith(SIGTERM), 0);
    }
}

TEST_F(SimProgram, UnknownCommandsGetStatusTwoAndTheEchoCommandEchoes) {
    struct Case {
        const char* name;
        Bytes request;
        std::uint8_t status;
        Bytes data;  // from reply byte 10
    };
    const Case cases[] = {
        {"node read, unknown", nodeRequest(1, 1, sim::kNodeRead, 0x30), 2, {0x30}},
        {"node write, unknown", nodeRequest(2, 1, sim::kNodeWrite, 0x7D, {1, 2}), 2, {0x7D}},
        {"node write, echo", nodeRequest(3, 1, sim::kNodeWrite, kEcho, {1, 2}), 0, {kEcho, 1, 2}},
        {"GCU set, unknown", gcuRequest(4, 1, sim::kGcuSet, 0x30, {1, 2}, true), 2, {}},
        {"GCU set, echo", gcuRequest(5, 1, sim::kGcuSet, kEcho, {1, 2}, true), 0, {1, 2}},
        {"GCU dump, no dump request", gcuRequest(6, 1, sim::kGcuDump, 0, {9, 9}, true), 2, {}},
        {"GCU dump, echo", gcuRequest(7, 1, sim::kGcuDump, 0, {kEcho, 9}, true), 0, {kEcho, 9}},
    };
    Program program({});
    const std::uint16_t port = program.tcpPort();
    ASSERT_NE(port, 0);
    Stream host = Stream::connectTcp(port);
    for (const Case& c : cases) {
        ASSERT_TRUE(host.write(c.request));
        const Bytes reply = host.readReply();
        ASSERT_TRUE(answersRequest(reply, c.request)) << c.name;
        EXPECT_EQ(reply[kStatusOffset], c.status) << c.name;
        EXPECT_EQ(Bytes(reply.begin() + 10, reply.end() - 3), c.data) << c.name;
    }
    EXPECT_EQ(program.stopWith(SIGINT), 0);
}

TEST_F(SimProgram, AppliesFaultsGivenOnTheCommandLine) {
    Program program({"--fault", "family=node,command=3,raw=EEDD,times=1"});
    const std::uint16_t port = program.tcpPort();
    ASSERT_NE(port, 0);
    Stream client = Stream::connectTcp(port);
    const Bytes request = nodeRequest(1, 1, sim::kNodeRead, 3);
    ASSERT_TRUE(client.write(request));
    EXPECT_EQ(client.readAtLeast(2), (Bytes{0xEE, 0xDD}));
    ASSERT_TRUE(client.write(request));
    EXPECT_TRUE(answersRequest(client.readReply(), request));
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

TEST_F(SimProgram, QueuesEventsAndSetsTheModelGivenOnTheCommandLine) {
    Program program({"--gcu-tcp", "127.0.0.1:0", "--gcu-model", "437", "--gcu-event", "CARD1",
                     "--gcu-event", "CARD2"});
    const std::uint16_t port = program.tcpPort();
    ASSERT_NE(port, 0);
    Stream client = Stream::connectTcp(port);
    const Bytes poll = gcuRequest(0, 1, sim::kGcuPolling, 0x01, {}, true);
    ASSERT_TRUE(client.write(poll));
    const Bytes reply = client.readReply();
    ASSERT_TRUE(answersRequest(reply, poll));
    // Two QEL437 events of 15 bytes: status, code B, two zero bytes, timestamp, code A, text.
    ASSERT_EQ(reply.size(), 14u + 2 * 15);
    EXPECT_EQ(reply[10], 2);
    EXPECT_EQ(reply[11], 0x01);  // a card swipe
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 26), (Bytes{'C', 'A', 'R', 'D', '1', 0}));
    EXPECT_EQ(Bytes(reply.begin() + 35, reply.begin() + 41), (Bytes{'C', 'A', 'R', 'D', '2', 0}));
    // Collected once.
    ASSERT_TRUE(client.write(poll));
    EXPECT_EQ(client.readReply().size(), 14u);
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

// The year of a QEL412 event's packed timestamp (bits 26-31, from 2000).
int eventYear(const Bytes& reply, std::size_t event) {
    const std::uint32_t stamp = reply[event] | reply[event + 1] << 8 | reply[event + 2] << 16 |
                                static_cast<std::uint32_t>(reply[event + 3]) << 24;
    return 2000 + static_cast<int>(stamp >> 26);
}

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Polls until the replies carried at least two entries, at most 200 polls 50 ms apart; the
// texts of what came, each read from the reply by entries().
template <typename Entries>
std::vector<std::string> pollForTwo(Stream& host, const std::function<Bytes(std::uint8_t)>& request,
                                    Entries entries) {
    std::vector<std::string> texts;
    for (int poll = 0; poll < 200 && texts.size() < 2; ++poll) {
        const Bytes frame = request(static_cast<std::uint8_t>(poll));
        if (!host.write(frame)) break;
        const Bytes reply = host.readReply();
        if (!answersRequest(reply, frame)) break;
        for (std::string& text : entries(reply)) texts.push_back(std::move(text));
        std::this_thread::sleep_for(50ms);
    }
    return texts;
}

TEST_F(SimProgram, EventsEveryMakesCardSwipesOnEveryTerminal) {
    Program program({"--gcu-tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--gcu", "4", "--gcu",
                     "0x0105", "--node", "2", "--events-every", "20"});
    const std::uint16_t gcuPort = program.tcpPort();
    const std::uint16_t nodePort = program.tcpPort();
    ASSERT_NE(nodePort, 0);
    Stream gcuHost = Stream::connectTcp(gcuPort);
    for (const std::uint16_t unit : {std::uint16_t{4}, std::uint16_t{0x0105}}) {
        const auto texts = pollForTwo(
            gcuHost,
            [unit](std::uint8_t sequence) {
                return gcuRequest(sequence, unit, sim::kGcuPolling, 1, {}, true);
            },
            [](const Bytes& reply) {
                // QEL412 events of one size: timestamp, status, code byte, text and its NUL.
                std::vector<std::string> found;
                const std::size_t count = reply[10];
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t event = 11 + i * ((reply.size() - 14) / count);
                    EXPECT_EQ(reply[event + 4], 0x01) << "a card swipe";
                    EXPECT_NEAR(eventYear(reply, event), currentYear(), 1);
                    found.emplace_back(reinterpret_cast<const char*>(&reply[event + 6]));
                }
                return found;
            });
        ASSERT_GE(texts.size(), 2u) << "unit " << unit;
        // Card numbers count up from 10000001.
        EXPECT_GE(std::stoul(texts[0]), 10000001u);
        EXPECT_GT(std::stoul(texts[1]), std::stoul(texts[0]));
    }
    // The node terminal logs them: entries of flag byte (4 card bytes, flag set, code 1),
    // timestamp and the card number's packed digits.
    Stream nodeHost = Stream::connectTcp(nodePort);
    const auto cards = pollForTwo(
        nodeHost,
        [](std::uint8_t sequence) { return nodeRequest(sequence, 2, sim::kNodePolling, 1); },
        [](const Bytes& reply) {
            std::vector<std::string> found;
            constexpr std::size_t kEntrySize = 9;
            for (std::size_t i = 0; i < reply[10]; ++i) {
                const std::size_t entry = 11 + i * kEntrySize;
                EXPECT_EQ(reply[entry], 0x41);
                char digits[9];
                std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X", reply[entry + 5],
                              reply[entry + 6], reply[entry + 7], reply[entry + 8]);
                found.emplace_back(digits);
            }
            return found;
        });
    ASSERT_GE(cards.size(), 2u);
    EXPECT_EQ(cards[0], "10000001");
    EXPECT_EQ(cards[1], "10000002");
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

// The state file: loaded at start (its terminals served beside those named), changed by the
// hosts, written at exit, and loaded again by the next run.
TEST_F(SimProgram, StateFileIsLoadedAtStartAndWrittenAtExit) {
    TempFolder folder;
    const std::string path = folder.file("terminals.json");
    std::ofstream(path) << R"({
  "nodes": [{"number": 2, "cards": ["12345F"]}],
  "gcus": [{"id": 5, "model": 437,
            "users": [{"id": "123", "value": 5, "name": "ANN"}],
            "events": [{"time": "2024-03-15 08:30:00", "status": 1, "text": "CARD1"}]}]
})";
    {
        Program program(
            {"--tcp", "127.0.0.1:0", "--gcu-tcp", "127.0.0.1:0", "--state", path, "--node", "8"});
        const std::uint16_t nodePort = program.tcpPort();
        const std::uint16_t gcuPort = program.tcpPort();
        ASSERT_NE(gcuPort, 0);
        EXPECT_EQ(program.errorLine(), "cynor-sim: terminals node 2, node 8, gcu 5 (437)");
        Stream host = Stream::connectTcp(gcuPort);
        // The user listed in the file answers a query (command 7).
        const Bytes query = gcuRequest(1, 5, sim::kGcuSet, 7, {'1', '2', '3'}, true);
        ASSERT_TRUE(host.write(query));
        Bytes reply = host.readReply();
        ASSERT_TRUE(answersRequest(reply, query));
        EXPECT_EQ(reply[kStatusOffset], 0);
        EXPECT_EQ(reply[10], '1');
        // The event waits in the QEL437 layout: status, code B, two zero bytes, timestamp, code
        // A, text.
        const Bytes poll = gcuRequest(2, 5, sim::kGcuPolling, 1, {}, true);
        ASSERT_TRUE(host.write(poll));
        reply = host.readReply();
        ASSERT_TRUE(answersRequest(reply, poll));
        ASSERT_EQ(reply[10], 1);
        EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 26),
                  (Bytes{'C', 'A', 'R', 'D', '1', 0}));
        // A host uploads a second user (command 5: count, 8-byte identifier, value, 8-byte name).
        const Bytes upload = gcuRequest(
            3, 5, sim::kGcuSet, 5,
            {1, '7', 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 'B', 'O', ' ', ' ', ' ', ' ', ' ', ' '},
            true);
        ASSERT_TRUE(host.write(upload));
        reply = host.readReply();
        ASSERT_TRUE(answersRequest(reply, upload));
        EXPECT_EQ(reply[kStatusOffset], 0);
        // And a card goes to the node named on the command line (command 4, 7 packed bytes).
        Stream node = Stream::connectTcp(nodePort);
        const Bytes card =
            nodeRequest(4, 8, sim::kNodeWrite, 4, {0x98, 0x76, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        ASSERT_TRUE(node.write(card));
        reply = node.readReply();
        ASSERT_TRUE(answersRequest(reply, card));
        EXPECT_EQ(reply[kStatusOffset], 0);
        EXPECT_EQ(program.stopWith(SIGTERM), 0);
        EXPECT_EQ(program.errorLine(), "cynor-sim: state written to " + path);
    }

    // What the file holds now, read by the simulator's own loader.
    sim::Simulator saved;
    std::string error;
    ASSERT_TRUE(sim::loadStateFile(path, saved, error)) << error;
    EXPECT_EQ(saved.nodeNumbers(), (std::vector<std::uint8_t>{2, 8}));
    EXPECT_EQ(saved.gcuIds(), std::vector<std::uint16_t>{5});
    EXPECT_EQ(saved.node(2).cards(), std::vector<Bytes>{(Bytes{0x12, 0x34, 0x5F})});
    EXPECT_EQ(saved.node(8).cards(), std::vector<Bytes>{(Bytes{0x98, 0x76})});
    EXPECT_EQ(saved.gcu(5).model(), sim::GcuModel::Qel437);
    EXPECT_EQ(saved.gcu(5).users().size(), 2u);
    EXPECT_EQ(saved.gcu(5).pendingEvents(), 0u) << "the host collected the event";

    // The next run starts from it.
    Program again({"--gcu-tcp", "127.0.0.1:0", "--state", path});
    const std::uint16_t port = again.tcpPort();
    ASSERT_NE(port, 0);
    Stream host = Stream::connectTcp(port);
    const Bytes query = gcuRequest(1, 5, sim::kGcuSet, 7, {'7'}, true);
    ASSERT_TRUE(host.write(query));
    const Bytes reply = host.readReply();
    ASSERT_TRUE(answersRequest(reply, query));
    EXPECT_EQ(reply[kStatusOffset], 0);
    // Data from byte 10: the 8-byte identifier, the value, the name.
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 22), (Bytes{'B', 'O'}));
    EXPECT_EQ(again.stopWith(SIGINT), 0);
}

TEST_F(SimProgram, HelpAndBadArguments) {
    {
        Program program({"--help"});
        const std::string help = program.allOutput();
        EXPECT_EQ(help.rfind("usage: cynor-sim", 0), 0u);
        for (const char* option : {"--node N", "--gcu ID", "--model 412|437", "--state FILE.json",
                                   "--events-every MS", "0x7E", "status 2"}) {
            EXPECT_NE(help.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(program.exitStatus(), 0);
    }
    TempFolder folder;
    const std::string badState = folder.file("bad.json");
    std::ofstream(badState) << R"({"nodes": [{"number": 300}]})";
    struct Case {
        std::vector<std::string> arguments;
        int status;  // 2: refused arguments; 1: an endpoint that cannot be served
    };
    const Case cases[] = {
        {{"--fault", "pieces=0"}, 2},
        {{"--tcp", "127.0.0.1"}, 2},
        {{"--what"}, 2},
        {{"--gcu-model", "999"}, 2},
        {{"--tcp", "256.0.0.1:0"}, 1},
        {{"--node", "256"}, 2},
        {{"--node", "-1"}, 2},
        {{"--node", "1x"}, 2},
        {{"--gcu", "65536"}, 2},
        {{"--gcu", "0x"}, 2},
        {{"--model", "437"}, 2},
        {{"--gcu", "1", "--model", "999"}, 2},
        {{"--events-every", "0"}, 2},
        {{"--events-every", "soon"}, 2},
        {{"--state", ""}, 2},
        {{"--state"}, 2},
        {{"--state", badState}, 2},
    };
    for (const Case& c : cases) {
        Program program(c.arguments);
        EXPECT_EQ(program.exitStatus(), c.status)
            << c.arguments.front() << " " << c.arguments.back();
    }
}

}  // namespace
}  // namespace cynor::test
