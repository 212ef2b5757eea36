// The cynor-sim program: endpoints printed on stdout, faults from the command line, and a
// clean exit on SIGINT and SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frames.h"
#include "support/frame_bytes.h"
#include "support/programs.h"
#include "support/streams.h"

namespace cynor::test {
namespace {

std::filesystem::path programPath() { return programBesideTests("cynor-sim"); }

class Program {
public:
    explicit Program(std::vector<std::string> arguments) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            const std::string program = programPath().string();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }

    ~Program() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_) std::fclose(output_);
    }

    // The next line the program printed, without its newline; empty at the end.
    std::string line() {
        char buffer[512];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Sends the signal and returns the exit status, or -1 when it did not exit normally.
    int stopWith(int signal) {
        ::kill(pid_, signal);
        return exitStatus();
    }

    int exitStatus() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* output_ = nullptr;
};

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

        const Bytes request = nodeRequest(1, 2, sim::kNodeRead, 3);
        Stream client = Stream::connectTcp(static_cast<std::uint16_t>(port));
        ASSERT_TRUE(client.write(request));
        EXPECT_TRUE(answersRequest(client.readReply(), request));
        Stream host = Stream::openTerminal(pty.substr(4));
        ASSERT_TRUE(host.write(request));
        EXPECT_TRUE(answersRequest(host.readReply(), request));

        EXPECT_EQ(program.stopWith(signal), 0);
    }
}

TEST_F(SimProgram, AppliesFaultsGivenOnTheCommandLine) {
    Program program({"--fault", "family=node,command=3,raw=EEDD,times=1"});
    std::istringstream tcp(program.line());
    std::string kind, address;
    int port = 0;
    tcp >> kind >> address >> port;
    ASSERT_EQ(kind, "tcp");
    Stream client = Stream::connectTcp(static_cast<std::uint16_t>(port));
    const Bytes request = nodeRequest(1, 2, sim::kNodeRead, 3);
    ASSERT_TRUE(client.write(request));
    EXPECT_EQ(client.readAtLeast(2), (Bytes{0xEE, 0xDD}));
    ASSERT_TRUE(client.write(request));
    EXPECT_TRUE(answersRequest(client.readReply(), request));
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

TEST_F(SimProgram, QueuesEventsAndSetsTheModelGivenOnTheCommandLine) {
    Program program({"--gcu-tcp", "127.0.0.1:0", "--gcu-model", "437", "--gcu-event", "CARD1",
                     "--gcu-event", "CARD2"});
    std::istringstream tcp(program.line());
    std::string kind, address;
    int port = 0;
    tcp >> kind >> address >> port;
    ASSERT_EQ(kind, "tcp");
    Stream client = Stream::connectTcp(static_cast<std::uint16_t>(port));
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

TEST_F(SimProgram, HelpAndBadArguments) {
    {
        Program program({"--help"});
        EXPECT_EQ(program.line().rfind("usage: cynor-sim", 0), 0u);
        EXPECT_EQ(program.exitStatus(), 0);
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--fault", "pieces=0"},
          {"--tcp", "127.0.0.1"},
          {"--what"},
          {"--gcu-model", "999"},
          {"--tcp", "256.0.0.1:0"}}) {
        Program program(arguments);
        EXPECT_NE(program.exitStatus(), 0) << arguments[0];
    }
}

}  // namespace
}  // namespace cynor::test
