// Bad arguments, bad option values and failing terminals: each argument vector's exit code
// and message.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace cynor::clitest {
namespace {

// Runs the command-line program on argument vectors that must fail, or only print help or the
// version, and checks the exit code with a piece of the output. Most vectors are rows of one
// table, which a single parameterized test feeds to the program. The rows are built before a
// fixture has opened its endpoints, so they carry a placeholder that the test body swaps for the
// real port. The separate tests at the end cover what a row cannot hold: several pieces of one
// output, or the parsed JSON error.
struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "PORT" stands for the node endpoint's port
    int exitCode;
    std::string message;  // expected on stderr (stdout for help and version)
};

// Cases print as their names in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CliArguments : public CliTest, public testing::WithParamInterface<Case> {};

TEST_P(CliArguments, ExitCodeAndMessage) {
    const Case& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
        // The simulator listens on port 0, so the system picks a new port in SetUp for each test;
        // only here is the number known. An argument must equal "PORT" in full to be replaced.
        arguments.push_back(a == "PORT" ? std::to_string(nodePort_) : a);
    }
    const Outcome result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    // Messages are looked for as substrings on one stream only: a success must speak on stdout, a
    // failure on stderr. An empty message would match whatever was printed.
    const std::string& text = c.exitCode == 0 ? result.out : result.err;
    EXPECT_NE(text.find(c.message), std::string::npos) << "wanted '" << c.message << "' in:\n"
                                                       << text;
}

const std::vector<std::string> kNode{"--host", "127.0.0.1", "--tcp-port", "PORT"};

// Puts the endpoint options before the command, so a row can begin with further global options, as
// in node({"--node", "256", "version"}), and still reach the subcommand.
std::vector<std::string> node(std::vector<std::string> command) {
    std::vector<std::string> all = kNode;
    all.insert(all.end(), command.begin(), command.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliArguments,
    testing::Values(
        Case{"Help", {"--help"}, 0, "Exit codes"},
        Case{"SubcommandHelp", {"node", "clock", "--help"}, 0, "set the clock"},
        Case{"Version", {"--version"}, 0, "cynor 0."},
        Case{"Nothing", {}, 2, "A subcommand is required"},
        Case{"GroupWithoutAction", node({"node", "clock"}), 2, "A subcommand is required"},
        Case{"UnknownOption", node({"node", "version", "--bogus"}), 2, "--bogus"},
        Case{"UnknownSubcommand", node({"frobnicate"}), 2, "frobnicate"},
        Case{"NoTerminal", {"node", "clock", "get"}, 2, "no terminal given"},
        Case{"PortAndHost",
             {"--port", "COM3", "--host", "127.0.0.1", "node", "version"},
             2,
             "either --port or --host"},
        Case{"BadModel", node({"--model", "999", "gcu", "info"}), 2, "--model"},
        Case{"NegativeTimeout", node({"--timeout", "-5", "node", "version"}), 2,
             "a number of milliseconds from 0 to 4294967295, not '-5'"},
        Case{"NodeOutOfRange", node({"--node", "256", "node", "version"}), 2, "--node"},
        Case{"AddressOutOfRange", node({"node", "memory", "read", "0x10000", "1"}), 2,
             "address must be a number from 0 to 65535"},
        Case{"CountOutOfRange", node({"node", "memory", "read", "0", "257"}), 2, "count must be"},
        Case{"MissingCount", node({"node", "memory", "read", "0"}), 2, "count"},
        Case{"BadHex", node({"node", "memory", "write", "0", "zz"}), 2, "not a hex byte text"},
        Case{"OddHex", node({"node", "memory", "write", "0", "123"}), 2, "two digits"},
        Case{"CardNotDigits", node({"node", "cards", "add", "12a4"}), 2, "1 to 14 digits"},
        Case{"CardTooLong",
             node({"node", "cards", "add", "--hex", "00112233445566778899AABBCCDDEE"}), 2,
             "1 to 14 bytes"},
        Case{"BadClock", node({"node", "clock", "set", "yesterday"}), 2, "YYYY-MM-DD hh:mm:ss"},
        Case{"BadBind", node({"--bind", "nowhere", "node", "version"}), 2,
             "--bind takes ADDR:PORT"},
        Case{"RawPayloadOnRead", node({"raw", "node", "1", "01", "--type", "read"}), 2,
             "only --type write"},
        Case{"RawBadType", node({"raw", "node", "1", "--type", "bogus"}), 2, "--type"},
        Case{"TableTypeOutOfRange", node({"gcu", "table", "read", "4"}), 2, "type"},
        Case{"MissingCsv", node({"gcu", "users", "add", "/nonexistent/users.csv"}), 3,
             "No such file"},
        Case{"RefusedConnection",
             {"--host", "127.0.0.1", "--tcp-port", "1", "node", "version"},
             1,
             "error 1002"},
        Case{"HostNameResolved",
             {"--host", "localhost", "--tcp-port", "1", "node", "version"},
             1,
             "connect to 127.0.0.1:1"},
        Case{"HostNameUnknown",
             {"--host", "no-such-host.invalid", "--tcp-port", "1", "node", "version"},
             2,
             "has no IPv4 address"},
        Case{"ModelAutoRefused", node({"--model", "auto", "gcu", "events", "poll"}), 2,
             "no exchange tells a QEL412 from a QEL437"},
        Case{"BadPacing", node({"--pacing", "fast", "node", "version"}), 2, "--pacing"},
        Case{"CsvIsADirectory", node({"gcu", "users", "add", "/tmp"}), 3, "is a directory"},
        Case{"CsvIsADevice", node({"gcu", "users", "add", "/dev/zero"}), 3, "not a regular file"},
        Case{"UnmappableSerialName", {"--port", "COMX", "node", "version"}, 1, "error 1201"},
        Case{"MissingDevice", {"--port", "/nonexistent/tty", "node", "version"}, 1, "error 1201"}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

TEST_F(CliTest, LibraryFailureAsJsonDocument) {
    const Outcome result =
        run({"--json", "--host", "127.0.0.1", "--tcp-port", "1", "node", "version"});
    EXPECT_EQ(result.exitCode, 1);
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["error"]["code"], 1002);
    EXPECT_EQ(document["error"]["operation"], "CYNOROpenChannel");
    EXPECT_FALSE(document["error"]["meaning"].get<std::string>().empty());
    EXPECT_NE(result.err.find("error 1002"), std::string::npos);
}

TEST_F(CliTest, TerminalStatusShowsCodeMeaningAndDetail) {
    const Outcome result = run(gcuArgs({"gcu", "users", "query", "nobody"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("error 1001"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("vqQEL412QueryUserRecord"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("error detail 2"), std::string::npos) << result.err;
}

TEST_F(CliTest, UsageFailurePrintsTheSubcommandsUsage) {
    const Outcome result = run(nodeArgs({"node", "memory", "read", "0", "999"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("number of bytes, 1 to 256"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace cynor::clitest
