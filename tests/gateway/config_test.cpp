// The configuration: every refusal names the file's line and the key; --check exits 0 or 2;
// credentials come from a file or the environment and are never printed.
#include "config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "credentials.h"
#include "gateway_fixture.h"

namespace cynor::gateway::test {
namespace {

constexpr const char* kGood = R"(site = "plant-1"
[store]
path = "/tmp/store.db"
[broker]
host = "127.0.0.1"
port = 1883
[[terminal]]
name = "door-1"
family = "gcu"
host = "127.0.0.1"
port = 7000
unit = 3
model = 437
pacing = "reply"
commands = ["door-open", "info-read"]
[[terminal]]
name = "clock-1"
family = "node"
serial = "/dev/ttyUSB0"
speed = 19200
node = 2
log_mode = "uncompressed"
)";

TEST(Config, AGoodFileGivesEverySetting) {
    const Config config = parseConfig(kGood, "gw.toml");
    EXPECT_EQ(config.site, "plant-1");
    ASSERT_TRUE(config.broker);
    EXPECT_EQ(config.broker->clientId, "cynor-gateway-plant-1");
    ASSERT_EQ(config.terminals.size(), 2u);
    const TerminalConfig& door = config.terminals[0];
    EXPECT_EQ(door.unit, 3);
    EXPECT_EQ(door.model, 437);
    EXPECT_EQ(door.pacing, Pacing::Reply);
    EXPECT_TRUE(door.allows(CommandKind::DoorOpen));
    EXPECT_FALSE(door.allows(CommandKind::ClockSet));
    const TerminalConfig& clock = config.terminals[1];
    EXPECT_EQ(clock.family, Family::Node);
    EXPECT_TRUE(clock.isSerial());
    EXPECT_EQ(clock.serialSpeed, 19200);
    EXPECT_FALSE(clock.compressedLog);
    EXPECT_TRUE(clock.commands.empty());  // commands are off unless listed
}

struct BadCase {
    const char* what;
    std::string from;  // a line of the good file
    std::string to;    // replaced by this ("" removes it)
    std::string expected;
};

std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

TEST(Config, EveryRefusalNamesItsLineAndKey) {
    const std::vector<BadCase> cases{
        {"syntax", "port = 1883", "port = = 1883", "gw.toml:6:"},
        {"unknown key", "host = \"127.0.0.1\"\nport = 1883", "hots = \"x\"\nport = 1883",
         "gw.toml:5: key 'broker.hots': unknown key"},
        {"port range", "port = 7000", "port = 70000",
         "gw.toml:11: key 'terminal.port': must be 1 to 65535"},
        {"unit range", "unit = 3", "unit = 65536", "gw.toml:12: key 'terminal.unit'"},
        {"model", "model = 437", "model = 500",
         "gw.toml:13: key 'terminal.model': must be 412 or 437"},
        {"family", "family = \"gcu\"", "family = \"qel\"", "gw.toml:9: key 'terminal.family'"},
        {"pacing", "pacing = \"reply\"", "pacing = \"fast\"", "gw.toml:14: key 'terminal.pacing'"},
        {"command name", "\"door-open\", \"info-read\"", "\"door-opne\"",
         "gw.toml:15: key 'terminal.commands'"},
        {"node command", "log_mode = \"uncompressed\"",
         "log_mode = \"uncompressed\"\ncommands = [\"door-open\"]",
         "gw.toml:23: key 'terminal.commands': door-open is not a command of node terminals"},
        {"serial path", "serial = \"/dev/ttyUSB0\"", "serial = \"ttyUSB0\"",
         "gw.toml:19: key 'terminal.serial'"},
        {"both transports", "serial = \"/dev/ttyUSB0\"",
         "serial = \"/dev/ttyUSB0\"\nhost = \"1.2.3.4\"",
         "gw.toml:19: key 'terminal.serial': give either host and port or serial"},
        {"topic name", "name = \"door-1\"", "name = \"door/1\"", "gw.toml:8: key 'terminal.name'"},
        {"duplicate name", "name = \"clock-1\"", "name = \"door-1\"",
         "gw.toml:16: key 'terminal.name': 'door-1' is already the name of the terminal at line 7"},
        {"wrong family key", "node = 2", "unit = 2",
         "gw.toml:21: key 'terminal.unit': belongs to GCU"},
        {"type", "speed = 19200", "speed = \"fast\"",
         "gw.toml:20: key 'terminal.speed': must be an integer"},
        {"missing site", "site = \"plant-1\"\n", "", "gw.toml:1: key 'site': missing"},
        {"credential forms", "port = 1883",
         "port = 1883\ncredentials_file = \"/x\"\nusername_env = \"U\"\npassword_env = \"P\"",
         "gw.toml:7: key 'broker.credentials_file'"},
    };
    for (const BadCase& bad : cases) {
        try {
            parseConfig(replaced(kGood, bad.from, bad.to), "gw.toml");
            ADD_FAILURE() << bad.what << ": accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(bad.expected, 0), 0u)
                << bad.what << ": " << error.what();
        }
    }
}

TEST(Config, CheckExitsZeroForAGoodFileAndTwoWithTheLineOtherwise) {
    TempFolder dir;
    writeFile(dir / "good.toml", kGood);
    writeFile(dir / "bad.toml", replaced(kGood, "unit = 3", "unit = -1"));
    const RunResult good =
        runGatewayProgram(dir.path(), {"--config", (dir / "good.toml").string(), "--check"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("ok, site plant-1, 2 terminal(s)"), std::string::npos) << good.out;
    const RunResult bad =
        runGatewayProgram(dir.path(), {"--config", (dir / "bad.toml").string(), "--check"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad.toml:12: key 'terminal.unit': must be 0 to 65535"),
              std::string::npos)
        << bad.err;
    const RunResult missing =
        runGatewayProgram(dir.path(), {"--config", (dir / "none.toml").string()});
    EXPECT_EQ(missing.status, 2);
}

TEST(Credentials, ComeFromAPrivateFileOrTheEnvironmentAndAreNeverPrinted) {
    TempFolder dir;
    const std::string secret = "s3cret-Pa55";
    const auto file = dir / "credentials";
    writeFile(file, "# broker login\nusername = gateway\npassword = " + secret + "\n");
    ::chmod(file.c_str(), 0600);
    BrokerConfig broker;
    broker.credentialsFile = file.string();
    const auto fromFile = loadCredentials(broker);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->username, "gateway");
    EXPECT_EQ(fromFile->password, secret);

    // A file others can read is refused, naming the file, not its contents.
    ::chmod(file.c_str(), 0644);
    try {
        loadCredentials(broker);
        ADD_FAILURE() << "a world-readable credentials file was accepted";
    } catch (const CredentialsError& error) {
        EXPECT_NE(std::string(error.what()).find("other users can read it"), std::string::npos);
        EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos);
    }

    // A malformed line is named by its number only.
    writeFile(file, "username = gateway\n" + secret + "\n");
    ::chmod(file.c_str(), 0600);
    try {
        loadCredentials(broker);
        ADD_FAILURE() << "a malformed credentials file was accepted";
    } catch (const CredentialsError& error) {
        EXPECT_NE(std::string(error.what()).find(":2:"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
    }
}

TEST(Credentials, ABrokerLoginWorksAndNothingOfItReachesTheGatewayOutput) {
    CYNOR_REQUIRE_BROKER_TOOLS();
    TempFolder dir;
    const std::string secret = "pw-" + std::to_string(::getpid()) + "-secret";
    // mosquitto_passwd writes the broker's hashed password file.
    const auto passwords = dir / "passwords";
    writeFile(passwords, "");
    Child hash({"mosquitto_passwd", "-b", passwords.string(), "gateway", secret}, dir / "h.out",
               dir / "h.err");
    ASSERT_EQ(hash.wait(10s), 0) << readFile(dir / "h.err");
    Broker broker(dir.path(), "allow_anonymous false\npassword_file " + passwords.string() + "\n");
    const std::string config =
        std::string("site = \"test\"\n[store]\npath = \"") + (dir / "store.db").string() +
        "\"\n[broker]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
        "\nclient_id = \"gw-login\"\nusername_env = \"GW_USER\"\n"
        "password_env = \"GW_PASSWORD\"\n[[terminal]]\nname = \"t\"\n"
        "family = \"gcu\"\nhost = \"127.0.0.1\"\nport = " +
        std::to_string(util::freeLoopbackPort()) + "\n";
    writeFile(dir / "gw.toml", config);
    GatewayProcess gateway(dir.path(), dir / "gw.toml",
                           {"GW_USER=gateway", "GW_PASSWORD=" + secret});
    gateway.start();
    ASSERT_TRUE(
        eventually([&] { return gateway.errors().find("broker up") != std::string::npos; }, 15s))
        << gateway.errors();
    EXPECT_EQ(gateway.stop(SIGTERM), 0);

    // A wrong password is refused by the broker; the gateway says so without the password.
    GatewayProcess wrong(dir.path(), dir / "gw.toml",
                         {"GW_USER=gateway", "GW_PASSWORD=not-" + secret}, "wrong");
    wrong.start();
    ASSERT_TRUE(eventually(
        [&] { return wrong.errors().find("broker refused the connection") != std::string::npos; },
        15s))
        << wrong.errors();
    EXPECT_EQ(wrong.stop(SIGTERM), 0);
    for (const char* file : {"gateway.err", "gateway.out", "wrong.err", "wrong.out"}) {
        EXPECT_EQ(readFile(dir / file).find(secret), std::string::npos) << file;
    }
    // The gateway's command line carries only the configuration.
    const RunResult usage = runGatewayProgram(dir.path(), {"--password", secret});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.find(secret), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace cynor::gateway::test
