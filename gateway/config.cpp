#include "config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <set>

namespace cynor::gateway {
namespace {

struct CommandSpelling {
    CommandKind kind;
    const char* name;
};
constexpr std::array<CommandSpelling, 4> kCommandNames{{{CommandKind::ClockSet, "clock-set"},
                                                        {CommandKind::DoorOpen, "door-open"},
                                                        {CommandKind::UserUpload, "user-upload"},
                                                        {CommandKind::InfoRead, "info-read"}}};

// One TOML table and where it is, so that every complaint names the line and the key.
class Section {
public:
    Section(const toml::table& table, std::string prefix, const std::string& path)
        : table_(table), prefix_(std::move(prefix)), path_(path) {}

    [[noreturn]] void fail(const std::string& key, const std::string& reason) const {
        const toml::node* node = table_.get(key);
        const auto line = node != nullptr ? node->source().begin.line : table_.source().begin.line;
        throw ConfigError(path_ + ":" + std::to_string(std::max<unsigned>(line, 1)) + ": key '" +
                          prefix_ + key + "': " + reason);
    }

    // Refuses keys the gateway does not know, which are most often typing errors.
    void onlyKeys(std::initializer_list<const char*> known) const {
        const std::set<std::string> names(known.begin(), known.end());
        for (const auto& [key, node] : table_) {
            if (names.count(std::string(key.str())) == 0)
                fail(std::string(key.str()), "unknown key");
        }
    }

    bool has(const std::string& key) const { return table_.get(key) != nullptr; }

    std::string text(const std::string& key, std::optional<std::string> fallback = {}) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            if (!fallback) fail(key, "missing");
            return *fallback;
        }
        if (!node->is_string()) fail(key, "must be a string");
        return node->value<std::string>().value();
    }

    std::int64_t integer(const std::string& key, std::int64_t low, std::int64_t high,
                         std::optional<std::int64_t> fallback = {}) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            if (!fallback) fail(key, "missing");
            return *fallback;
        }
        if (!node->is_integer()) fail(key, "must be an integer");
        const std::int64_t value = node->value<std::int64_t>().value();
        if (value < low || value > high) {
            fail(key, "must be " + std::to_string(low) + " to " + std::to_string(high));
        }
        return value;
    }

    bool boolean(const std::string& key, bool fallback) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return fallback;
        if (!node->is_boolean()) fail(key, "must be true or false");
        return node->value<bool>().value();
    }

    std::string choice(const std::string& key, std::initializer_list<const char*> choices,
                       const std::string& fallback) const {
        const std::string value = text(key, fallback);
        for (const char* allowed : choices) {
            if (value == allowed) return value;
        }
        std::string list;
        for (const char* allowed : choices)
            list += (list.empty() ? "" : ", ") + std::string(allowed);
        fail(key, "must be one of " + list);
    }

    const toml::table& table() const { return table_; }
    const std::string& path() const { return path_; }

private:
    const toml::table& table_;
    std::string prefix_;
    const std::string& path_;
};

std::optional<Section> subtable(const Section& parent, const std::string& key,
                                const std::string& path) {
    const toml::node* node = parent.table().get(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_table()) parent.fail(key, "must be a table");
    return Section(*node->as_table(), key + ".", path);
}

Milliseconds milliseconds(const Section& section, const std::string& key, std::int64_t low,
                          std::int64_t high, std::int64_t fallback) {
    return Milliseconds(section.integer(key, low, high, fallback));
}

BrokerConfig readBroker(const Section& broker, const std::string& site) {
    broker.onlyKeys({"host", "port", "client_id", "keepalive", "ca_file", "credentials_file",
                     "username_env", "password_env", "max_inflight"});
    BrokerConfig out;
    out.host = broker.text("host", out.host);
    out.port = static_cast<std::uint16_t>(broker.integer("port", 1, 65535, out.port));
    out.clientId = broker.text("client_id", "cynor-gateway-" + site);
    if (!isTopicName(out.clientId)) {
        broker.fail("client_id", "use letters, digits, '-', '_' or '.' (1 to 64)");
    }
    out.keepAliveSeconds = static_cast<int>(broker.integer("keepalive", 5, 3600, 30));
    out.caFile = broker.text("ca_file", "");
    out.credentialsFile = broker.text("credentials_file", "");
    out.usernameEnv = broker.text("username_env", "");
    out.passwordEnv = broker.text("password_env", "");
    if (!out.credentialsFile.empty() && (!out.usernameEnv.empty() || !out.passwordEnv.empty())) {
        broker.fail("credentials_file", "give either a credentials file or environment variables");
    }
    if (out.usernameEnv.empty() != out.passwordEnv.empty()) {
        broker.fail(out.usernameEnv.empty() ? "username_env" : "password_env",
                    "username_env and password_env go together");
    }
    out.maxInflight = static_cast<int>(broker.integer("max_inflight", 1, 65535, out.maxInflight));
    return out;
}

std::vector<CommandKind> readCommands(const Section& terminal, Family family) {
    std::vector<CommandKind> out;
    const toml::node* node = terminal.table().get("commands");
    if (node == nullptr) return out;
    if (!node->is_array()) terminal.fail("commands", "must be a list of command names");
    for (const toml::node& item : *node->as_array()) {
        const auto name = item.value<std::string>();
        const auto kind = name ? commandFromName(*name) : std::nullopt;
        if (!kind) {
            terminal.fail("commands", "names clock-set, door-open, user-upload or info-read");
        }
        if (!familyTakes(family, *kind)) {
            terminal.fail("commands",
                          std::string(commandName(*kind)) + " is not a command of node terminals");
        }
        if (std::find(out.begin(), out.end(), *kind) == out.end()) out.push_back(*kind);
    }
    return out;
}

TerminalConfig readTerminal(const Section& terminal) {
    terminal.onlyKeys({"name", "family", "host", "port", "serial", "speed", "node", "unit", "model",
                       "log_mode", "poll_interval_ms", "timeout_ms", "pacing", "gap_ms",
                       "commands"});
    TerminalConfig out;
    out.line = static_cast<int>(terminal.table().source().begin.line);
    out.name = terminal.text("name");
    if (!isTopicName(out.name))
        terminal.fail("name", "use letters, digits, '-', '_' or '.' (1 to 64)");
    out.family =
        terminal.choice("family", {"gcu", "node"}, "") == "node" ? Family::Node : Family::Gcu;
    const bool tcp = terminal.has("host");
    const bool serial = terminal.has("serial");
    if (tcp == serial)
        terminal.fail(tcp ? "serial" : "host", "give either host and port or serial");
    if (tcp) {
        out.host = terminal.text("host");
        if (out.host.empty()) terminal.fail("host", "must not be empty");
        out.port = static_cast<std::uint16_t>(terminal.integer("port", 1, 65535));
    } else {
        out.serialDevice = terminal.text("serial");
        if (out.serialDevice.empty() || out.serialDevice[0] != '/') {
            terminal.fail("serial", "must be a device path such as /dev/ttyUSB0");
        }
        out.serialSpeed = static_cast<int>(terminal.integer("speed", 50, 4000000, 9600));
    }
    if (out.family == Family::Node) {
        out.node = static_cast<int>(terminal.integer("node", 0, 255, 1));
        out.compressedLog = terminal.choice("log_mode", {"compressed", "uncompressed"},
                                            "compressed") == "compressed";
        if (terminal.has("unit"))
            terminal.fail("unit", "belongs to GCU terminals (family = \"gcu\")");
        if (terminal.has("model"))
            terminal.fail("model", "belongs to GCU terminals (family = \"gcu\")");
    } else {
        out.unit = static_cast<int>(terminal.integer("unit", 0, 65535, 1));
        out.model = static_cast<int>(terminal.integer("model", 0, 65535, 412));
        if (out.model != 412 && out.model != 437) terminal.fail("model", "must be 412 or 437");
        if (terminal.has("node"))
            terminal.fail("node", "belongs to node terminals (family = \"node\")");
        if (terminal.has("log_mode")) {
            terminal.fail("log_mode", "belongs to node terminals (family = \"node\")");
        }
    }
    out.pollInterval = milliseconds(terminal, "poll_interval_ms", 10, 3600000, 1000);
    out.timeout = milliseconds(terminal, "timeout_ms", 10, 60000, 1000);
    out.pacing = terminal.choice("pacing", {"prescribed", "reply"}, "prescribed") == "reply"
                     ? Pacing::Reply
                     : Pacing::Prescribed;
    out.gapMs = static_cast<int>(terminal.integer("gap_ms", 0, 1000, 10));
    out.commands = readCommands(terminal, out.family);
    return out;
}

void checkUnique(const std::vector<TerminalConfig>& terminals, const std::string& path) {
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const auto& a = terminals[j];
            const auto& b = terminals[i];
            const std::string where = path + ":" + std::to_string(b.line) + ": ";
            if (a.name == b.name) {
                throw ConfigError(where + "key 'terminal.name': '" + b.name +
                                  "' is already the name of the terminal at line " +
                                  std::to_string(a.line));
            }
            if (a.isSerial() && a.serialDevice == b.serialDevice) {
                throw ConfigError(where + "key 'terminal.serial': " + b.serialDevice +
                                  " is already the device of the terminal at line " +
                                  std::to_string(a.line));
            }
        }
    }
}

Config readDocument(const toml::table& root, const std::string& path) {
    const Section top(root, "", path);
    top.onlyKeys({"site", "store", "broker", "reopen", "terminal"});
    Config config;
    config.path = path;
    config.site = top.text("site");
    if (!isTopicName(config.site))
        top.fail("site", "use letters, digits, '-', '_' or '.' (1 to 64)");

    const auto store = subtable(top, "store", path);
    if (!store) top.fail("store", "missing: [store] with path = \"...\"");
    store->onlyKeys({"path", "sync"});
    config.storePath = store->text("path");
    if (config.storePath.empty()) store->fail("path", "must not be empty");
    config.storeFullSync = store->choice("sync", {"full", "normal"}, "full") == "full";

    if (const auto broker = subtable(top, "broker", path)) {
        config.broker = readBroker(*broker, config.site);
    }
    if (const auto reopen = subtable(top, "reopen", path)) {
        reopen->onlyKeys({"initial_ms", "max_ms"});
        config.backoffInitial = milliseconds(*reopen, "initial_ms", 10, 3600000, 500);
        config.backoffMax = milliseconds(*reopen, "max_ms", 10, 86400000, 30000);
        if (config.backoffMax < config.backoffInitial) {
            reopen->fail("max_ms", "must not be below initial_ms");
        }
    }

    const toml::node* terminals = root.get("terminal");
    if (terminals == nullptr || !terminals->is_array_of_tables()) {
        top.fail("terminal", "missing: at least one [[terminal]] table");
    }
    for (const toml::node& item : *terminals->as_array()) {
        config.terminals.push_back(readTerminal(Section(*item.as_table(), "terminal.", path)));
    }
    checkUnique(config.terminals, path);
    return config;
}

}  // namespace

const char* commandName(CommandKind kind) {
    for (const auto& spelling : kCommandNames) {
        if (spelling.kind == kind) return spelling.name;
    }
    return "?";
}

std::optional<CommandKind> commandFromName(const std::string& name) {
    for (const auto& spelling : kCommandNames) {
        if (name == spelling.name) return spelling.kind;
    }
    return std::nullopt;
}

bool familyTakes(Family family, CommandKind kind) {
    return family == Family::Gcu || kind == CommandKind::ClockSet || kind == CommandKind::InfoRead;
}

bool TerminalConfig::allows(CommandKind kind) const {
    return std::find(commands.begin(), commands.end(), kind) != commands.end();
}

bool isTopicName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

Config parseConfig(const std::string& text, const std::string& path) {
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw ConfigError(path + ":" + std::to_string(error.source().begin.line) + ": " +
                          std::string(error.description()));
    }
    return readDocument(root, path);
}

Config readConfig(const std::string& path) {
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        const auto line = error.source().begin.line;
        if (line == 0) throw ConfigError(path + ": " + std::string(error.description()));
        throw ConfigError(path + ":" + std::to_string(line) + ": " +
                          std::string(error.description()));
    }
    return readDocument(root, path);
}

}  // namespace cynor::gateway
