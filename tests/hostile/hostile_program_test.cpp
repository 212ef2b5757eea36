// The hostile terminal through the library (its lying counts and oversized events reach the
// decoders, its dumps end) and as the cynor-sim mode that serves it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cynor.h"
#include "hostile_terminal.h"
#include "support/hostile_channel.h"
#include "support/programs.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::HostileTerminal;
using sim::Hostility;

// Through the exports: the lying counts and the oversized events reach the decoders.
class ThroughTheLibrary : public test::HostileTcpChannel {
protected:
    void open(Hostility hostility, sim::Family family, std::uint32_t seed) {
        sim::HostileOptions options;
        options.pollingFamily = family;
        options.seed = seed;
        openHostile(hostility, options);
    }
};

// A count that promises more than arrived may also be refused with 1010.
TEST_F(ThroughTheLibrary, TwoHundredFiftyFiveEventsFillTheRecords) {
    open(Hostility::EntryCountsLie, sim::Family::Gcu, 2);
    std::vector<CYNOREventRecord> records(255);
    int count = 0;
    const int result = vqQEL412PollingData(handle_, 1, records.data(), &count, nullptr, 100);
    // Both outcomes are legal, so count is judged below on success alone.
    ASSERT_TRUE(result == 0 || result == CYNOR_E_REPLY_DATA_SHORT) << result;
    if (result == 0) {
        EXPECT_EQ(count, 255);
    }
}

TEST_F(ThroughTheLibrary, OversizedEventsKeepTheirTextShort) {
    open(Hostility::OversizedEvents, sim::Family::Gcu, 1);
    std::vector<CYNOREventRecord> records(255);
    int count = 0;
    ASSERT_EQ(vqQEL437PollingData(handle_, 1, records.data(), &count, nullptr, 100), 0);
    // Stops the test before records[0] is read if the decoder delivered a different number of
    // events.
    ASSERT_EQ(count, 4);
    // The comparison reads Text up to its first NUL, so it also proves that the 15 kept characters
    // are terminated.
    EXPECT_EQ(std::string(records[0].Text), "ABCDEFGHIJKLMNO");
}

TEST_F(ThroughTheLibrary, NodeEntryCountsAnnounceMoreThanArrive) {
    open(Hostility::EntryCountsLie, sim::Family::Node, 2);
    std::vector<CYNORTextLogRecord> records(255);
    int count = 0;
    const int result = qelPollingCompress(handle_, 1, 0, records.data(), &count, 100);
    ASSERT_TRUE(result == 0 || result == CYNOR_E_REPLY_DATA_SHORT) << result;
    if (result == 0) {
        EXPECT_EQ(count, 48);
    }
}

TEST_F(ThroughTheLibrary, DumpsEndAfterTheSpoiledFrames) {
    open(Hostility::CountTooBig, sim::Family::Gcu, 1);
    // The process id keeps test processes running at the same time from sharing a dump file.
    const std::string path = "/tmp/cynor-hostile-dump-" + std::to_string(::getpid()) + ".bin";
    const int result = vqQEL412DumpFile(handle_, path.c_str(), nullptr, 100);
    EXPECT_TRUE(result == 0 || result == CYNOR_E_REPLY_DATA_SHORT) << result;
    // Bounds the number of requests: a dump that kept asking after the spoiled frames would exceed
    // it.
    EXPECT_LE(terminal_->requestCount(), sim::kSpoiledDumpFrames + 1);
    std::remove(path.c_str());
}

// cynor-sim --hostile: endpoints on stdout, a clean stop, and a refusal of unknown names.
int runProgram(const std::vector<std::string>& arguments, std::string* firstLine, bool interrupt) {
    const SpawnedProgram child =
        spawnProgram(programBesideTests("cynor-sim").string(), arguments, false);
    if (child.pid < 0) return -1;
    const pid_t pid = child.pid;
    std::FILE* output = ::fdopen(child.out, "r");
    char line[256] = {};
    // Blocks until the child prints a line or closes its output, so the signal below cannot come
    // before the program has announced itself.
    if (output != nullptr && std::fgets(line, sizeof line, output) != nullptr && firstLine) {
        *firstLine = line;
    }
    if (interrupt) ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Closing after the wait keeps the pipe's read end open while the child may still write.
    if (output != nullptr) std::fclose(output);
    // Death by a signal gives -1, so a child killed outright by SIGTERM does not pass for a clean
    // exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostileProgram, ServesABehaviourUntilStopped) {
    std::string line;
    // Port 0 lets the system choose a free port, which is why the prefix is compared and not the
    // whole line.
    EXPECT_EQ(runProgram({"--hostile", "silence", "--tcp", "127.0.0.1:0"}, &line, true), 0);
    EXPECT_EQ(line.rfind("tcp 127.0.0.1 ", 0), 0u) << line;
}

TEST(HostileProgram, ListsAndRefusesBehaviours) {
    std::string line;
    EXPECT_EQ(runProgram({"--hostile", "help"}, &line, false), 0);
    EXPECT_EQ(line.rfind("usage: cynor-sim --hostile", 0), 0u) << line;
    EXPECT_EQ(runProgram({"--hostile", "friendly"}, nullptr, false), 2);
}

}  // namespace
}  // namespace cynor::test
