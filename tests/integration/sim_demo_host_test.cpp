// The example host program against the simulator: what it prints for transactions that
// succeed and for one that gets no reply.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "simulator.h"
#include "support/programs.h"

namespace cynor::sim {
namespace {

std::filesystem::path demoHostPath() { return test::programBesideTests("demo_host"); }

// Runs the program to its end and returns the lines it printed.
std::vector<std::string> runDemoHost(std::uint16_t port, const std::string& pty) {
    const std::string command =
        demoHostPath().string() + " " + std::to_string(port) + " " + pty + " 2>/dev/null";
    std::vector<std::string> lines;
    std::FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(output);
    return lines;
}

// The line that follows the first line beginning with heading.
std::string lineAfter(const std::vector<std::string>& lines, const std::string& heading) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(heading, 0) == 0) return lines[i + 1];
    }
    return {};
}

TEST(SimDemoHost, AReadWithoutReplyPrintsNoReplyBytes) {
    if (!std::filesystem::exists(demoHostPath())) GTEST_SKIP() << "demo_host is not built";
    Simulator sim;
    // The terminals the example addresses: node 1 over TCP, GCU unit 1 over the serial line.
    sim.node(1);
    sim.gcu(1);
    const std::uint16_t port = sim.listenTcp();
    const std::string pty = sim.openPty(Family::Gcu);
    ASSERT_NE(port, 0);
    ASSERT_FALSE(pty.empty());
    // The clock read gets no answer; the clock write after it is answered.
    Fault silent;
    silent.silent = true;
    silent.times = 1;
    sim.addFault({Family::Node, 0x01, kNodeRead}, silent);

    const std::vector<std::string> lines = runDemoHost(port, pty);
    EXPECT_EQ(lineAfter(lines, "qelHWReadCommand"), "  reply    (no complete reply)");
    EXPECT_EQ(lineAfter(lines, "  reply    (no complete reply)").rfind("  result   1025", 0), 0u);
    // The write's line after its payload is the reply frame, which begins with 19.
    bool writeAnswered = false;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].rfind("qelHWWriteCommand", 0) == 0) {
            writeAnswered = lines[i + 2].rfind("  reply    19 ", 0) == 0;
        }
    }
    EXPECT_TRUE(writeAnswered);
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "1 transaction(s) or channel(s) failed");
}

}  // namespace
}  // namespace cynor::sim
