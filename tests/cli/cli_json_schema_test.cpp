// Every subcommand's JSON document follows its schema file in docs/json/: its success against
// the simulator, and its failure (the error document) against a port where no terminal
// listens, a wrong model, a bad argument and a host file that cannot be read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>

#include "cli_fixture.h"
#include "cynor.h"
#include "json_schema.h"
#include "support/frame_bytes.h"

namespace cynor::clitest {
namespace {

const std::filesystem::path kSchemas =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "docs" / "json";

// 2024-03-15 13:45:09 packed.
constexpr std::uint32_t kTimestamp = 0x60DEDB49;

enum class Family { Node, Gcu, None };

struct Command {
    const char* name;
    friend void PrintTo(const Command& c, std::ostream* out) { *out << c.name; }
    Family family;
    std::vector<std::string> arguments;  // "DIR/" starts a path in the test's folder
    const char* schema;
};

const Command kCommands[] = {
    {"node clock get", Family::Node, {"node", "clock", "get"}, "clock.schema.json"},
    {"node clock set",
     Family::Node,
     {"node", "clock", "set", "2024-03-15 13:45:09"},
     "clock.schema.json"},
    {"node memory read", Family::Node, {"node", "memory", "read", "0x10", "4"}, "data.schema.json"},
    {"node memory write",
     Family::Node,
     {"node", "memory", "write", "0x10", "01 02"},
     "written.schema.json"},
    {"node version", Family::Node, {"node", "version"}, "version.schema.json"},
    {"node erase", Family::Node, {"node", "erase"}, "ok.schema.json"},
    {"node restart", Family::Node, {"node", "restart", "--set"}, "ok.schema.json"},
    {"node cards add", Family::Node, {"node", "cards", "add", "12345"}, "card.schema.json"},
    {"node cards del", Family::Node, {"node", "cards", "del", "12345"}, "card.schema.json"},
    {"node cards clear", Family::Node, {"node", "cards", "clear"}, "ok.schema.json"},
    {"node cards read", Family::Node, {"node", "cards", "read", "0"}, "data.schema.json"},
    {"node logs poll",
     Family::Node,
     {"node", "logs", "poll", "--compressed"},
     "log-records.schema.json"},
    {"node logs read-all", Family::Node, {"node", "logs", "read-all"}, "log-records.schema.json"},
    {"node logs clear", Family::Node, {"node", "logs", "clear"}, "ok.schema.json"},
    {"gcu params read", Family::Gcu, {"gcu", "params", "read"}, "data.schema.json"},
    {"gcu params write", Family::Gcu, {"gcu", "params", "write", "01 02"}, "ok.schema.json"},
    {"gcu info", Family::Gcu, {"gcu", "info"}, "data.schema.json"},
    {"gcu init", Family::Gcu, {"gcu", "init", "3"}, "ok.schema.json"},
    {"gcu eeprom write", Family::Gcu, {"gcu", "eeprom", "write", "00 01 55"}, "ok.schema.json"},
    {"gcu eeprom read", Family::Gcu, {"gcu", "eeprom", "read", "00 01 01"}, "data.schema.json"},
    {"gcu time get", Family::Gcu, {"gcu", "time", "get"}, "clock.schema.json"},
    {"gcu time set", Family::Gcu, {"gcu", "time", "set", "now"}, "clock.schema.json"},
    {"gcu reader set", Family::Gcu, {"gcu", "reader", "set", "07"}, "ok.schema.json"},
    {"gcu door open", Family::Gcu, {"gcu", "door", "open"}, "ok.schema.json"},
    {"gcu sram write",
     Family::Gcu,
     {"gcu", "sram", "write", "0x100", "AA BB"},
     "written.schema.json"},
    {"gcu table read", Family::Gcu, {"gcu", "table", "read", "1"}, "table.schema.json"},
    {"gcu table read to a file",
     Family::Gcu,
     {"gcu", "table", "read", "2", "DIR/t.bin"},
     "table.schema.json"},
    {"gcu table write",
     Family::Gcu,
     {"gcu", "table", "write", "1", "DIR/table.bin"},
     "table.schema.json"},
    {"gcu users add",
     Family::Gcu,
     {"gcu", "users", "add", "DIR/users.csv"},
     "uploaded.schema.json"},
    {"gcu users query", Family::Gcu, {"gcu", "users", "query", "1001"}, "user.schema.json"},
    {"gcu users delete", Family::Gcu, {"gcu", "users", "delete", "1002"}, "ok.schema.json"},
    {"gcu users clear", Family::Gcu, {"gcu", "users", "clear"}, "ok.schema.json"},
    {"gcu events poll", Family::Gcu, {"gcu", "events", "poll"}, "events.schema.json"},
    {"gcu fp upload", Family::Gcu, {"gcu", "fp", "upload", "DIR/fp.bin"}, "uploaded.schema.json"},
    {"gcu fp query", Family::Gcu, {"gcu", "fp", "query", "42"}, "templates.schema.json"},
    {"gcu fp query to a file",
     Family::Gcu,
     {"gcu", "fp", "query", "42", "--out", "DIR/q.bin"},
     "templates.schema.json"},
    {"gcu fp master get", Family::Gcu, {"gcu", "fp", "master", "get"}, "templates.schema.json"},
    {"gcu fp master set",
     Family::Gcu,
     {"gcu", "fp", "master", "set", "DIR/master.bin"},
     "ok.schema.json"},
    {"gcu fp info", Family::Gcu, {"gcu", "fp", "info"}, "data.schema.json"},
    {"gcu fp module", Family::Gcu, {"gcu", "fp", "module", "00"}, "data.schema.json"},
    {"gcu dump legal-cards",
     Family::Gcu,
     {"gcu", "dump", "legal-cards", "DIR/cards.bin"},
     "dump.schema.json"},
    {"gcu dump file", Family::Gcu, {"gcu", "dump", "file", "DIR/file.bin"}, "dump.schema.json"},
    {"gcu dump event-log",
     Family::Gcu,
     {"gcu", "dump", "event-log", "DIR/log.bin"},
     "dump.schema.json"},
    {"bin2txt",
     Family::Gcu,
     {"bin2txt", "DIR/records.bin", "DIR/records.txt"},
     "converted.schema.json"},
    {"raw node", Family::Node, {"raw", "node", "0x7E", "AA"}, "raw.schema.json"},
    {"raw gcu", Family::Gcu, {"raw", "gcu", "4"}, "raw.schema.json"},
};

class CliJsonSchema : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        put("users.csv", "1001,1,ANN\n1002,2,BO\n");
        put("table.bin", std::string(16, '\x11'));
        put("records.bin", std::string("\x49\xDB\xDE\x60\x07\x7B"
                                       "ANN\0\0\0\0\0",
                                       14));
        CYNORFingerprintUserRecord record{};
        std::snprintf(record.Id, sizeof record.Id, "42");
        put("fp.bin", std::string(reinterpret_cast<const char*>(&record), sizeof record));
        put("master.bin", std::string(2 * sizeof(CYNORFingerprintTemplate2), '\x05'));
        sim_.gcu(1).setParameterBlock({0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
        sim_.gcu(1).fillDemoStores();
        sim_.gcu(1).injectEvent({kTimestamp, 0x01, 0, 0, "10000001"});
        sim_.node(1).recordTransaction(0x01, kTimestamp, {0x12, 0x34});
        sim_.node(1).addCard({0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF});  // "12345" packed
        for (const char* id : {"1001", "1002"}) {
            std::vector<std::uint8_t> field(8, 0);
            std::copy(id, id + 4, field.begin());
            sim_.gcu(1).addUser({field, {1, 0}, std::vector<std::uint8_t>(8, ' ')});
        }
        sim_.gcu(1).addFingerprintUser({{'4', '2'}, {1, 0}, {'A'}, std::vector<std::uint8_t>(244)});
    }

    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::vector<std::string> argumentsOf(const Command& command, std::uint16_t port) {
        // Reply pacing with no gap: each exchange ends when its reply is whole.
        std::vector<std::string> all{"--host", "127.0.0.1", "--tcp-port", std::to_string(port),
                                     "--json", "--pacing",  "reply",      "--gap",
                                     "0"};
        for (const std::string& a : command.arguments) {
            all.push_back(a.rfind("DIR/", 0) == 0 ? path(a.substr(4)) : a);
        }
        return all;
    }

    // Runs and checks the document; the exit code as expected.
    void expectDocument(const std::vector<std::string>& arguments, int exitCode,
                        const std::string& schema) {
        const Outcome result = run(arguments);
        EXPECT_EQ(result.exitCode, exitCode) << result.out << result.err;
        Json document;
        try {
            document = Json::parse(result.out);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not one JSON document: " << error.what() << "\n" << result.out;
            return;
        }
        EXPECT_EQ(checker_.check(document, schema), "") << document.dump();
    }

    SchemaChecker checker_{kSchemas};
};

// One test per subcommand, so that they run side by side.
class CliJsonSchemaOf : public CliJsonSchema, public testing::WithParamInterface<Command> {};

TEST_P(CliJsonSchemaOf, SuccessFollowsItsSchema) {
    const Command& command = GetParam();
    const std::uint16_t port = command.family == Family::Node ? nodePort_ : gcuPort_;
    expectDocument(argumentsOf(command, port), 0, command.schema);
}

INSTANTIATE_TEST_SUITE_P(Subcommands, CliJsonSchemaOf, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<Command>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

TEST_F(CliJsonSchema, EverySubcommandsFailureIsTheErrorDocument) {
    // Port 1 of the loopback address: nothing listens, the open fails (1002).
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        expectDocument(argumentsOf(command, 1), command.family == Family::None ? 3 : 1,
                       "error.schema.json");
    }
}

TEST_F(CliJsonSchema, TheToolsOwnFailuresAreErrorDocumentsToo) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* errorName;
    };
    // A QEL437 terminal polled as a QEL412: its events do not fit.
    sim_.gcu(1).setModel(sim::GcuModel::Qel437);
    const std::string gcu = std::to_string(gcuPort_);
    const Case cases[] = {
        {"usage", {"--json", "node", "frobnicate"}, 2, "usage"},
        {"missing host file",
         {"--json", "--host", "127.0.0.1", "--tcp-port", gcu, "gcu", "users", "add",
          path("missing.csv")},
         3,
         "file"},
        {"wrong model",
         {"--json", "--host", "127.0.0.1", "--tcp-port", gcu, "--model", "412", "gcu", "events",
          "poll"},
         4,
         "mismatch"},
        {"terminal status with a detail",
         {"--json", "--host", "127.0.0.1", "--tcp-port", gcu, "gcu", "users", "query", "nobody"},
         1,
         "CYNOR_E_STATUS1_OR_BAD_NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const Json document = Json::parse(result.out);
        EXPECT_EQ(checker_.check(document, "error.schema.json"), "") << document.dump();
        EXPECT_EQ(document["error"]["name"], c.errorName);
    }
}

TEST(JsonSchemaChecker, RefusesWhatTheSchemasRefuse) {
    SchemaChecker checker(kSchemas);
    const Json good{{"clock", "2024-03-15T13:45:09"}, {"weekday", 5}};
    EXPECT_EQ(checker.check(good, "clock.schema.json"), "");
    const Json cases[] = {
        {{"clock", "2024-03-15 13:45:09"}, {"weekday", 5}},                // not ISO
        {{"clock", "2024-03-15T13:45:09"}, {"weekday", "5"}},              // a number as text
        {{"clock", "2024-03-15T13:45:09"}},                                // a key missing
        {{"clock", "2024-03-15T13:45:09"}, {"weekday", 5}, {"extra", 1}},  // an extra key
    };
    for (const Json& bad : cases) EXPECT_NE(checker.check(bad, "clock.schema.json"), "") << bad;
    EXPECT_NE(checker.check(Json{{"count", 1}, {"data", "0a"}}, "data.schema.json"), "");
}

}  // namespace
}  // namespace cynor::clitest
