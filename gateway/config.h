// The gateway's configuration: the site, the store, the broker and the terminals, read from a
// TOML file. Every error names the file's line and the key it is about.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cynor::gateway {

using Milliseconds = std::chrono::milliseconds;

// A configuration that cannot be used; what() is "FILE:LINE: key 'KEY': reason".
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Family { Node, Gcu };
enum class Pacing { Prescribed, Reply };

// The requests a terminal may take over MQTT; none unless its `commands` list names them.
enum class CommandKind { ClockSet, DoorOpen, UserUpload, InfoRead };

// The command's name in the configuration and in its topic (`cmd/<name>`).
const char* commandName(CommandKind kind);
std::optional<CommandKind> commandFromName(const std::string& name);
// Whether a terminal of the family can carry the command out.
bool familyTakes(Family family, CommandKind kind);

struct TerminalConfig {
    std::string name;
    Family family = Family::Gcu;
    // TCP: a dotted IPv4 address or a host name and a port; serial: a device path and a speed.
    std::string host;
    std::uint16_t port = 0;
    std::string serialDevice;
    int serialSpeed = 9600;
    int node = 1;               // node terminals: the node number, 0 to 255
    int unit = 1;               // GCU terminals: the unit address, 0 to 65535
    int model = 412;            // GCU terminals: 412 or 437, the event layout
    bool compressedLog = true;  // node terminals: the card mode of the stored log
    Milliseconds pollInterval{1000};
    Milliseconds timeout{1000};
    Pacing pacing = Pacing::Prescribed;
    int gapMs = 10;
    std::vector<CommandKind> commands;
    int line = 0;  // where its table starts in the file

    bool isSerial() const { return !serialDevice.empty(); }
    bool allows(CommandKind kind) const;
};

struct BrokerConfig {
    std::string host = "127.0.0.1";
    std::uint16_t port = 1883;
    std::string clientId;
    int keepAliveSeconds = 30;
    std::string caFile;  // TLS with this CA file when set
    // Credentials are never in the configuration itself: a file of `username = ...` and
    // `password = ...` lines, or two environment variables.
    std::string credentialsFile;
    std::string usernameEnv;
    std::string passwordEnv;
    int maxInflight = 100;
};

struct Config {
    std::string path;
    std::string site;
    std::string storePath;
    bool storeFullSync = true;  // fsync every commit (power loss), not only the process's death
    std::optional<BrokerConfig> broker;
    Milliseconds backoffInitial{500};
    Milliseconds backoffMax{30000};
    std::vector<TerminalConfig> terminals;
};

// Reads and checks the file; throws ConfigError.
Config readConfig(const std::string& path);
// Checks text as if it were the file path; throws ConfigError.
Config parseConfig(const std::string& text, const std::string& path);

// Names that go into MQTT topics: letters, digits, '-', '_' and '.', 1 to 64 characters.
bool isTopicName(const std::string& name);

}  // namespace cynor::gateway
