// The tool's files and outputs: write failures of files and of stdout reported, never exit 0;
// an interrupted dump keeps what arrived as FILE.partial and leaves the older file whole; input
// files bounded; a raw command shows the frame of a failing status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "cli_fixture.h"

namespace cynor::clitest {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the tool through the shell with stdout sent to `target`; the exit code and stderr.
Outcome runTo(const std::vector<std::string>& arguments, const std::string& target,
              const std::string& errFile) {
    std::string line = std::string("'") + CYNOR_CLI_PROGRAM + "'";
    for (const std::string& a : arguments) line += " '" + a + "'";
    line += " > '" + target + "' 2> '" + errFile + "'";
    const int status = std::system(line.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = contents(errFile);
    return outcome;
}

TEST_F(CliTest, WriteFailuresOfStdoutAndFilesAreReported) {
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::string stdoutTarget;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"stdout to a full disk",
         {"gcu", "time", "get"},
         "/dev/full",
         1,
         "cannot write the output"},
        {"table to a full disk",
         {"gcu", "table", "read", "1", "/dev/full"},
         "/dev/null",
         3,
         "/dev/full"},
        {"templates to a full disk",
         {"gcu", "fp", "master", "get", "--out", "/dev/full"},
         "/dev/null",
         3,
         "/dev/full"},
        {"table to a missing folder",
         {"gcu", "table", "read", "1", "/nonexistent/t.bin"},
         "/dev/null",
         3,
         "/nonexistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = runTo(gcuArgs(c.command), c.stdoutTarget, path("err.txt"));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(CliTest, AFailingReadLeavesTheOlderFileWhole) {
    std::ofstream(path("table.bin")) << "the older table";
    sim::Fault fault;
    fault.status = 4;
    sim_.addFault({sim::Family::Gcu, 10, std::nullopt}, fault);
    EXPECT_EQ(run(gcuArgs({"gcu", "table", "read", "1", path("table.bin")})).exitCode, 1);
    EXPECT_EQ(contents(path("table.bin")), "the older table");
    sim_.clearFaults();
    ASSERT_EQ(run(gcuArgs({"gcu", "table", "read", "1", path("table.bin")})).exitCode, 0);
    EXPECT_EQ(contents(path("table.bin")).size(), 160u);
    // Nothing else is left in the folder: no temporary file.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(CliTest, AnInterruptedDumpKeepsWhatArrivedAsPartial) {
    std::vector<std::uint8_t> store(4000);
    for (std::size_t i = 0; i < store.size(); ++i) store[i] = static_cast<std::uint8_t>(i % 253);
    sim_.gcu(1).setStore(sim::GcuStore::File, store);
    sim_.gcu(1).setDumpBlockSize(100);  // 40 blocks of about a quarter second each
    std::ofstream(path("file.bin")) << "the older dump";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(path("file.bin.partial"));
        Child dump(gcuArgs({"gcu", "dump", "file", path("file.bin"), "--json"}));
        // Some blocks arrive first.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && sim_.receivedRequests().size() < 4) {
            dump.pump(std::chrono::milliseconds(50));
        }
        dump.signal(signal);
        EXPECT_EQ(dump.finish(), 128 + signal) << dump.err;
        EXPECT_NE(dump.err.find("dump interrupted after"), std::string::npos) << dump.err;
        EXPECT_NE(dump.err.find("file.bin.partial"), std::string::npos) << dump.err;
        const Json error = Json::parse(dump.out);
        EXPECT_EQ(error["error"]["name"], "interrupted");
        EXPECT_EQ(error["error"]["partial"], path("file.bin.partial"));
        EXPECT_EQ(contents(path("file.bin")), "the older dump");
        const std::string partial = contents(path("file.bin.partial"));
        EXPECT_GE(partial.size(), 100u);
        EXPECT_LT(partial.size(), store.size());
        EXPECT_EQ(partial, std::string(store.begin(), store.begin() + partial.size()));
        sim_.clearReceived();
    }
}

TEST_F(CliTest, InputFilesAreBoundedByWhatATerminalTakes) {
    // One byte more than 255 records of 278 bytes.
    std::ofstream(path("big.bin")) << std::string(255 * 278 + 1, '\0');
    const Outcome upload = run(gcuArgs({"gcu", "fp", "upload", path("big.bin")}));
    EXPECT_EQ(upload.exitCode, 3);
    EXPECT_NE(upload.err.find("longer than the 70890 bytes"), std::string::npos) << upload.err;
    const Outcome table = run(gcuArgs({"gcu", "table", "write", "1", "/dev/zero"}));
    EXPECT_EQ(table.exitCode, 3);
    EXPECT_NE(table.err.find("not a regular file"), std::string::npos) << table.err;
}

TEST_F(CliTest, RawShowsTheFrameOfAFailingStatus) {
    sim::Fault fault;
    fault.status = 3;
    sim_.addFault({sim::Family::Node, 0x30, std::nullopt}, fault);
    const Outcome result = run(nodeArgs({"raw", "node", "0x30", "AA BB"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("reply"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("failed"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("error 1007"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace cynor::clitest
