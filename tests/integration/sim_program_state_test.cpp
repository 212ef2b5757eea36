// cynor-sim over time and with its state file: the state checked before anything is served,
// written while the program runs (a kill loses at most the interval, never the file), corrupt
// files reported with their bytes escaped, each terminal named once, card numbers that go on
// across restarts, GCU clocks that tick, terminals that answer late and in pieces, and the
// command line's short refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "sim_program.h"
#include "simulator.h"
#include "state_file.h"
#include "support/frame_bytes.h"
#include "support/streams.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using namespace std::chrono_literals;

class SimProgramState : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(programPath())) GTEST_SKIP() << "cynor-sim is not built";
        sim::Simulator probe;
        std::string error;
        if (!sim::loadStateText("{}", probe, error)) GTEST_SKIP() << error;
    }

    // Every line the program wrote on stderr until it ends.
    static std::string allErrors(Program& program) {
        std::string text;
        for (std::string line = program.errorLine(); !line.empty(); line = program.errorLine()) {
            text += line + "\n";
        }
        return text;
    }
};

// A user upload of one user with the default 8-byte fields.
Bytes userUpload(std::uint8_t sequence, const std::string& id) {
    Bytes payload{1};
    Bytes field = textField(id, 8);
    payload.insert(payload.end(), field.begin(), field.end());
    payload.insert(payload.end(), {0x01, 0x00});
    field = textField("ANN", 8);
    payload.insert(payload.end(), field.begin(), field.end());
    return gcuRequest(sequence, 1, sim::kGcuSet, 5, payload, true);
}

bool asked(Stream& host, const Bytes& request) {
    return host.write(request) && answersRequest(host.readReply(), request);
}

TEST_F(SimProgramState, AStateThatCannotBeWrittenEndsTheStart) {
    TempFolder folder;
    const std::string file = folder.file("plain");
    std::ofstream(file) << "x";
    // A folder that is sticky and world-writable, with a link another user planted in it.
    const std::string shared = folder.file("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string planted = shared + "/state.json";
    std::filesystem::create_symlink(folder.file("victim.json"), planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    for (const std::string& path : {folder.file(""), file + "/state.json", planted}) {
        Program program({"--tcp", "127.0.0.1:0", "--state", path});
        EXPECT_EQ(program.line(), "") << "nothing is served for " << path;
        const std::string errors = allErrors(program);
        EXPECT_NE(errors.find("cannot be written"), std::string::npos) << errors;
        EXPECT_EQ(program.exitStatus(), 2) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("victim.json")));
}

TEST_F(SimProgramState, AKillLosesAtMostTheSaveIntervalAndNeverTheFile) {
    TempFolder folder;
    const std::string path = folder.file("state.json");
    {
        Program program(
            {"--gcu-tcp", "127.0.0.1:0", "--gcu", "1", "--state", path, "--save-every", "100"});
        const std::uint16_t port = program.tcpPort();
        ASSERT_NE(port, 0);
        Stream host = Stream::connectTcp(port);
        ASSERT_TRUE(asked(host, userUpload(1, "KEPT")));
        // Well past the interval, the state is on disk although the program never stops.
        std::this_thread::sleep_for(800ms);
        ::kill(program.pid(), SIGKILL);
        EXPECT_EQ(program.exitStatus(), -1);
    }
    sim::Simulator saved;
    std::string error;
    ASSERT_TRUE(sim::loadStateFile(path, saved, error)) << error;
    ASSERT_EQ(saved.gcu(1).users().size(), 1u);
    EXPECT_EQ(saved.gcu(1).users()[0].id, textField("KEPT", 8));
    // Only the state file is left in the folder: no temporary file stays behind.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.file("")),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(SimProgramState, ACorruptStateIsRefusedWithItsBytesEscaped) {
    TempFolder folder;
    const std::string path = folder.file("state.json");
    // The parser quotes the bytes it stopped at: here an invalid UTF-8 byte and an escape
    // sequence that would clear a terminal.
    std::ofstream(path, std::ios::binary) << "{\"nod\xFF\xFE\x1B[2J\": 1}";
    Program program({"--tcp", "127.0.0.1:0", "--state", path});
    const std::string errors = allErrors(program);
    EXPECT_EQ(program.exitStatus(), 2);
    EXPECT_NE(errors.find("not JSON"), std::string::npos) << errors;
    for (const char c : errors) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << "raw byte " << int{byte};
    }
}

TEST_F(SimProgramState, EachTerminalIsNamedOnce) {
    TempFolder folder;
    const std::string twice = folder.file("twice.json");
    std::ofstream(twice) << R"({"gcus": [{"id": 3}, {"id": 3}]})";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--node", "1", "--node", "1"}, "node 1 is named twice"},
        {{"--gcu", "3", "--gcu", "0x3"}, "gcu 3 is named twice"},
        {{"--state", twice}, "state.gcus[1]: id 3 is listed twice"},
    };
    for (const Case& c : cases) {
        Program program(c.arguments);
        const std::string errors = allErrors(program);
        EXPECT_EQ(program.exitStatus(), 2) << c.message;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    // A terminal of the state file named on the command line too is the same terminal.
    std::ofstream(twice) << R"({"gcus": [{"id": 3}]})";
    Program program({"--tcp", "127.0.0.1:0", "--state", twice, "--gcu", "3"});
    ASSERT_NE(program.tcpPort(), 0);
    EXPECT_EQ(program.errorLine(), "cynor-sim: terminals gcu 3 (412)");
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

TEST_F(SimProgramState, RefusalsAreShortAndVersionIsThere) {
    {
        Program program({"--version"});
        EXPECT_EQ(program.line(), std::string("cynor-sim ") + CYNOR_VERSION_STRING);
        EXPECT_EQ(program.exitStatus(), 0);
    }
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--what"},
                                                      {"--node", "1x"},
                                                      {"--reply-delay", "soon"},
                                                      {"--reply-pieces", "0"},
                                                      {"--gcu", "1", "--model", "999"}}) {
        Program program(arguments);
        const std::string errors = allErrors(program);
        EXPECT_EQ(program.exitStatus(), 2) << arguments.front();
        EXPECT_NE(errors.find(arguments.front() == "--gcu" ? "--model" : arguments.front()),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("usage:"), std::string::npos) << errors;
        EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    }
}

// The card numbers of the events one GCU poll of unit 1 brings (QEL412 events of one size).
std::vector<unsigned long> polledCards(Stream& host, std::uint8_t sequence) {
    const Bytes request = gcuRequest(sequence, 1, sim::kGcuPolling, 1, {}, true);
    std::vector<unsigned long> cards;
    if (!host.write(request)) return cards;
    const Bytes reply = host.readReply();
    if (!answersRequest(reply, request) || reply[10] == 0) return cards;
    const std::size_t count = reply[10];
    const std::size_t size = (reply.size() - 14) / count;
    for (std::size_t i = 0; i < count; ++i) {
        cards.push_back(std::stoul(reinterpret_cast<const char*>(&reply[11 + i * size + 6])));
    }
    return cards;
}

TEST_F(SimProgramState, SyntheticCardsGoOnAcrossRestarts) {
    TempFolder folder;
    const std::string path = folder.file("state.json");
    const std::vector<std::string> arguments{"--gcu-tcp", "127.0.0.1:0", "--gcu",          "1",
                                             "--state",   path,          "--events-every", "20"};
    {
        Program program(arguments);
        ASSERT_NE(program.tcpPort(), 0);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(program.stopWith(SIGTERM), 0);
    }
    // What the first run left: the swipes still waiting, and the next card number.
    sim::Simulator saved;
    std::string error;
    ASSERT_TRUE(sim::loadStateFile(path, saved, error)) << error;
    std::vector<unsigned long> waiting;
    for (const sim::GcuEvent& event : saved.gcu(1).queuedEvents()) {
        waiting.push_back(std::stoul(event.text));
    }
    ASSERT_FALSE(waiting.empty());
    const std::uint64_t next = saved.nextSyntheticCard();
    EXPECT_GT(next, waiting.back());

    Program again(arguments);
    const std::uint16_t port = again.tcpPort();
    ASSERT_NE(port, 0);
    Stream host = Stream::connectTcp(port);
    std::vector<unsigned long> seen;
    for (int poll = 0; poll < 100 && seen.size() <= waiting.size(); ++poll) {
        for (const unsigned long card : polledCards(host, static_cast<std::uint8_t>(poll))) {
            seen.push_back(card);
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(seen.size(), waiting.size());
    EXPECT_EQ(std::vector<unsigned long>(seen.begin(), seen.begin() + waiting.size()), waiting);
    EXPECT_EQ(seen[waiting.size()], next) << "the second run numbers on from the first";
    EXPECT_EQ(again.stopWith(SIGTERM), 0);
}

TEST_F(SimProgramState, GcuClocksTick) {
    Program program({"--gcu-tcp", "127.0.0.1:0", "--gcu", "1"});
    const std::uint16_t port = program.tcpPort();
    ASSERT_NE(port, 0);
    Stream host = Stream::connectTcp(port);
    const auto readClock = [&](std::uint8_t sequence) {
        const Bytes request = gcuRequest(sequence, 1, sim::kGcuSet, 22, {}, true);
        EXPECT_TRUE(host.write(request));
        const Bytes reply = host.readReply();
        return Bytes(reply.begin() + 10, reply.end() - 3);
    };
    const Bytes first = readClock(1);
    std::this_thread::sleep_for(1100ms);
    const Bytes later = readClock(2);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_NE(first, later) << "the clock moved on by a second";
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

// The reads of one reply: when each came, from the request's write.
struct Arrival {
    Bytes bytes;
    std::vector<long long> milliseconds;
    std::size_t reads = 0;
};

Arrival timedReply(Stream& host, const Bytes& request) {
    Arrival arrival;
    const auto start = Clock::now();
    EXPECT_TRUE(host.write(request));
    while (!answersRequest(arrival.bytes, request)) {
        const Bytes piece = host.readOnce(2000ms);
        if (piece.empty()) break;
        arrival.bytes.insert(arrival.bytes.end(), piece.begin(), piece.end());
        arrival.milliseconds.push_back(millisecondsSince(start));
        ++arrival.reads;
    }
    return arrival;
}

TEST_F(SimProgramState, TerminalsAnswerLateAndInPiecesAsTold) {
    // Node 2 thinks for 150 ms; GCU unit 1 sends its replies in three pieces 60 ms apart; the
    // pacing before any terminal applies to the others.
    Program program({"--tcp", "127.0.0.1:0", "--gcu-tcp", "127.0.0.1:0", "--reply-delay", "0:0",
                     "--node", "2", "--reply-delay", "150", "--gcu", "1", "--reply-pieces", "3:60",
                     "--node", "3"});
    const std::uint16_t nodePort = program.tcpPort();
    const std::uint16_t gcuPort = program.tcpPort();
    ASSERT_NE(gcuPort, 0);
    Stream node = Stream::connectTcp(nodePort);
    const Arrival late = timedReply(node, nodeRequest(1, 2, sim::kNodeRead, 0x01));
    ASSERT_FALSE(late.milliseconds.empty());
    EXPECT_GE(late.milliseconds.front(), 140);
    const Arrival prompt = timedReply(node, nodeRequest(2, 3, sim::kNodeRead, 0x01));
    ASSERT_FALSE(prompt.milliseconds.empty());
    EXPECT_TRUE(answersRequest(prompt.bytes, nodeRequest(2, 3, sim::kNodeRead, 0x01)));

    Stream gcu = Stream::connectTcp(gcuPort);
    const Bytes info = gcuRequest(1, 1, sim::kGcuSet, 4, {}, true);
    const Arrival pieces = timedReply(gcu, info);
    EXPECT_TRUE(answersRequest(pieces.bytes, info));
    ASSERT_EQ(pieces.reads, 3u);
    EXPECT_GE(pieces.milliseconds[2] - pieces.milliseconds[0], 100);
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace cynor::test
