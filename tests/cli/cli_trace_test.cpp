// --trace and --trace-pcap against the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cli_fixture.h"
#include "cynor.hpp"

namespace cynor::clitest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so callers must check the size
// before they index into it.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(CliTest, NoTraceWithoutTheOption) {
    const Outcome result = run(nodeArgs({"node", "clock", "get"}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST_F(CliTest, TracePrintsEveryPieceWithItsHeader) {
    const Outcome result = run(nodeArgs({"--trace", "node", "clock", "get", "--json"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // stdout keeps only the document.
    EXPECT_EQ(Json::parse(result.out)["weekday"].is_number(), true);
    EXPECT_NE(result.err.find(" >> 13  19 "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("| node read seq="), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" << "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("| node read reply"), std::string::npos) << result.err;
}

// Node and GCU polling share one frame type, so the family name can appear only if the trace is
// told which kind of channel it is on. The option is also accepted after the subcommand here.
TEST_F(CliTest, TraceOfGcuPollingNamesTheFamily) {
    const Outcome result = run(gcuArgs({"raw", "gcu", "1", "--type", "poll", "--trace"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("| gcu poll seq="), std::string::npos) << result.err;
}

TEST_F(CliTest, PcapCaptureOfACommand) {
    const std::string capture = path("trace.pcap");
    const Outcome result = run(nodeArgs({"--trace-pcap", capture, "node", "version"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes file = readBytes(capture);
    ASSERT_GE(file.size(), 24u);
    std::uint32_t linkType = 0;
    std::memcpy(&linkType, file.data() + 20, sizeof linkType);
    EXPECT_EQ(linkType, 147u);
    // The version is a memory write and a memory read: two requests and their replies.
    ASSERT_GT(file.size(), 24u + 2 * (16 + 4 + 13));
    EXPECT_EQ(file[24 + 16], CYNOR_TRACE_WRITTEN);
    EXPECT_EQ(file[24 + 16 + 3], 1);  // node-addressed
    EXPECT_EQ(file[24 + 16 + 4], 0x19);
    if (std::system("command -v tshark >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("tshark -r '" + capture + "' >/dev/null 2>&1").c_str()), 0);
    }
}

TEST_F(CliTest, PcapFileThatCannotBeCreated) {
    const Outcome result =
        run(nodeArgs({"--trace-pcap", "/nonexistent/dir/x.pcap", "node", "version"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("capture file: cannot create"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace cynor::clitest
