#include "state_file.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "packed_time.h"
#include "util/hex_text.h"

namespace cynor::sim {
namespace {

// Ordered, so that a written document keeps its fields in the order they are described.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A document that does not describe terminals; the text names the place and the fault.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kPageSize = 256;
constexpr int kModel412 = 412;
constexpr int kModel437 = 437;
constexpr std::uint8_t kNamePadding = 0x20;

// ---- Text forms of bytes, times and texts ---------------------------------------------------

std::string hexOf(const Bytes& bytes) { return util::toHex(bytes, util::HexStyle::Compact); }

template <std::size_t Size>
std::string hexOf(const std::array<std::uint8_t, Size>& bytes) {
    return hexOf(Bytes(bytes.begin(), bytes.end()));
}

// The bytes as Latin-1 characters in UTF-8: bytes below 0x80 stay themselves.
std::string latin1Text(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

constexpr unsigned kYearBase = 2000;
constexpr unsigned kLastYear = kYearBase + 63;

std::string timeText(std::uint32_t packed) {
    const unsigned second = packed & 0x3F;
    const unsigned minute = (packed >> 6) & 0x3F;
    const unsigned hour = (packed >> 12) & 0x1F;
    const unsigned day = (packed >> 17) & 0x1F;
    const unsigned month = (packed >> 22) & 0x0F;
    const unsigned year = kYearBase + (packed >> 26);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour,
                  minute, second);
    return text;
}

// ---- Reading a document ------------------------------------------------------------------

// One value of the document and where it stands, for the messages.
class Node {
public:
    Node(const Json& value, std::string where) : value_(value), where_(std::move(where)) {}

    const std::string& where() const { return where_; }
    [[noreturn]] void fail(const std::string& what) const {
        throw StateError(where_ + ": " + what);
    }

    // An object whose keys are all among the names.
    const Node& object(std::initializer_list<const char*> names) const {
        if (!value_.is_object()) fail("expected an object");
        for (const auto& item : value_.items()) {
            bool known = false;
            for (const char* name : names) known = known || item.key() == name;
            if (!known) fail("unknown field '" + item.key() + "'");
        }
        return *this;
    }
    bool has(const char* name) const { return value_.contains(name); }
    Node at(const char* name) const {
        if (!has(name)) fail(std::string("missing field '") + name + "'");
        return Node(value_.at(name), where_ + "." + name);
    }
    // Calls visit with the field when it is there.
    void with(const char* name, const std::function<void(const Node&)>& visit) const {
        if (has(name)) visit(at(name));
    }

    std::vector<Node> array() const {
        if (!value_.is_array()) fail("expected an array");
        std::vector<Node> items;
        for (std::size_t i = 0; i < value_.size(); ++i) {
            items.emplace_back(value_[i], where_ + "[" + std::to_string(i) + "]");
        }
        return items;
    }

    long long number(long long min, long long max) const {
        if (!value_.is_number_integer()) fail("expected a whole number");
        const long long n =
            value_.is_number_unsigned()
                ? static_cast<long long>(std::min<std::uint64_t>(
                      value_.get<std::uint64_t>(), std::numeric_limits<long long>::max()))
                : value_.get<long long>();
        if (n < min || n > max) {
            fail("expected a number from " + std::to_string(min) + " to " + std::to_string(max));
        }
        return n;
    }
    bool boolean() const {
        if (!value_.is_boolean()) fail("expected true or false");
        return value_.get<bool>();
    }
    const std::string& string() const {
        if (!value_.is_string()) fail("expected a string");
        return value_.get_ref<const std::string&>();
    }

    Bytes hex() const {
        auto bytes = util::parseHex(string());
        if (!bytes && bytes.error().starts_with(util::kHexDigitAlone)) {
            fail("expected hexadecimal digit pairs, not an odd count of digits");
        }
        if (!bytes) fail("expected hexadecimal digit pairs (" + bytes.error() + ")");
        return std::move(bytes).value();
    }
    template <std::size_t Size>
    std::array<std::uint8_t, Size> hexOfSize() const {
        const Bytes bytes = hex();
        if (bytes.size() != Size) fail("expected " + std::to_string(Size) + " bytes");
        std::array<std::uint8_t, Size> fixed{};
        std::copy(bytes.begin(), bytes.end(), fixed.begin());
        return fixed;
    }

    // Characters U+0000 to U+00FF, one byte each.
    Bytes latin1() const {
        const std::string& text = string();
        Bytes bytes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            if (c < 0x80) {
                bytes.push_back(c);
            } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                       (static_cast<std::uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
                bytes.push_back(static_cast<std::uint8_t>((c & 0x03) << 6 | (text[i + 1] & 0x3F)));
                ++i;
            } else {
                fail("expected characters U+0000 to U+00FF only");
            }
        }
        return bytes;
    }

    std::uint32_t time() const {
        const std::string& text = string();
        unsigned fields[6] = {};
        const char separators[] = {'-', '-', ' ', ':', ':'};
        const char* at = text.data();
        const char* end = text.data() + text.size();
        for (int i = 0; i < 6; ++i) {
            const auto [next, error] = std::from_chars(at, end, fields[i]);
            if (error != std::errc{} || next == at) fail("expected \"YYYY-MM-DD hh:mm:ss\"");
            at = next;
            if (i < 5) {
                if (at == end || *at != separators[i]) fail("expected \"YYYY-MM-DD hh:mm:ss\"");
                ++at;
            }
        }
        if (at != end) fail("expected \"YYYY-MM-DD hh:mm:ss\"");
        const unsigned limits[6] = {kLastYear, 15, 31, 31, 63, 63};
        if (fields[0] < kYearBase) fail("the year must be 2000 to 2063");
        for (int i = 0; i < 6; ++i) {
            if (fields[i] > limits[i]) fail("a field is too large for the packed timestamp");
        }
        return packTimestamp(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    }

private:
    const Json& value_;
    std::string where_;
};

std::uint8_t byteNumber(const Node& node) { return static_cast<std::uint8_t>(node.number(0, 255)); }

std::array<std::uint8_t, 2> valueBytes(const Node& node) {
    const auto value = static_cast<unsigned>(node.number(0, 0xFFFF));
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

unsigned valueNumber(const std::array<std::uint8_t, 2>& value) {
    return value[0] | static_cast<unsigned>(value[1]) << 8;
}

// Writes every {"address", "bytes"} item of the list with write.
void readPages(const Node& list, std::size_t limit,
               const std::function<void(std::size_t, const Bytes&)>& write) {
    for (const Node& item : list.array()) {
        item.object({"address", "bytes"});
        const auto address = static_cast<std::size_t>(
            item.at("address").number(0, static_cast<long long>(limit) - 1));
        write(address, item.at("bytes").hex());
    }
}

Bytes padded(Bytes field, std::size_t width, std::uint8_t padding) {
    if (field.size() < width) field.resize(width, padding);
    return field;
}

Bytes withoutTrailing(Bytes field, std::uint8_t padding) {
    while (!field.empty() && field.back() == padding) field.pop_back();
    return field;
}

void readNodeLog(const Node& log, NodeTerminal& terminal) {
    log.object({"mode", "entries", "pendingPolls"});
    NodeLog::Mode mode = terminal.logMode();
    log.with("mode", [&](const Node& node) {
        const std::string& text = node.string();
        if (text != "compressed" && text != "uncompressed") {
            node.fail("expected \"compressed\" or \"uncompressed\"");
        }
        mode = text == "compressed" ? NodeLog::Mode::Compressed : NodeLog::Mode::Uncompressed;
    });
    terminal.setLogMode(mode);
    log.with("entries", [&](const Node& entries) {
        for (const Node& entry : entries.array()) {
            entry.object({"flags", "time", "card"});
            const auto flags = static_cast<std::uint8_t>(entry.at("flags").number(0, 15));
            const std::uint32_t time = entry.at("time").time();
            const Bytes card = entry.has("card") ? entry.at("card").hex() : Bytes{};
            if (!terminal.recordTransaction(flags, time, card)) {
                entry.fail("the card does not fit the log's mode, or the log is full");
            }
        }
    });
    log.with("pendingPolls", [&](const Node& node) {
        terminal.keepPendingPolls(static_cast<std::size_t>(
            node.number(0, static_cast<long long>(terminal.storedLogEntries().size()))));
    });
}

void readNode(const Node& item, Simulator& simulator) {
    item.object({"number", "clock", "clockTicks", "memory", "cards", "log"});
    NodeTerminal& terminal = simulator.node(byteNumber(item.at("number")));
    NodeClock::Mode mode = terminal.clockMode();
    item.with("clockTicks", [&](const Node& node) {
        mode = node.boolean() ? NodeClock::Mode::Ticking : NodeClock::Mode::Fixed;
    });
    terminal.setClock(
        item.has("clock") ? item.at("clock").hexOfSize<NodeClock::kSize>() : terminal.clock(),
        mode);
    item.with("memory", [&](const Node& list) {
        readPages(list, NodeTerminal::kMemorySize, [&](std::size_t address, const Bytes& bytes) {
            terminal.setMemory(static_cast<std::uint16_t>(address), bytes);
        });
    });
    item.with("cards", [&](const Node& cards) {
        for (const Node& card : cards.array()) {
            if (!terminal.addCard(card.hex())) card.fail("expected 1 to 14 card bytes");
        }
    });
    item.with("log", [&](const Node& log) { readNodeLog(log, terminal); });
}

void readUsers(const Node& list, GcuTerminal& terminal) {
    for (const Node& item : list.array()) {
        item.object({"id", "value", "name"});
        GcuUserEntry entry;
        entry.id = padded(item.at("id").latin1(), terminal.userIdWidth(), 0x00);
        entry.value = valueBytes(item.at("value"));
        entry.name = item.has("name") ? item.at("name").latin1() : Bytes{};
        entry.name = padded(entry.name, terminal.userNameWidth(), kNamePadding);
        terminal.addUser(entry);
    }
}

void readEvents(const Node& list, GcuTerminal& terminal) {
    for (const Node& item : list.array()) {
        item.object({"time", "status", "codeA", "codeB", "text"});
        GcuEvent event;
        event.timestamp = item.at("time").time();
        item.with("status", [&](const Node& node) { event.status = byteNumber(node); });
        item.with("codeA", [&](const Node& node) { event.codeA = byteNumber(node); });
        item.with("codeB", [&](const Node& node) { event.codeB = byteNumber(node); });
        item.with("text", [&](const Node& node) {
            const Bytes text = node.latin1();
            event.text.assign(text.begin(), text.end());
        });
        terminal.injectEvent(event);
    }
}

void readFingerprints(const Node& fingerprints, GcuTerminal& terminal) {
    fingerprints.object({"form527", "info", "master", "users"});
    fingerprints.with("form527",
                      [&](const Node& node) { terminal.setFingerprint527(node.boolean()); });
    fingerprints.with("info", [&](const Node& node) {
        terminal.setFingerprintInfo(node.hexOfSize<GcuFingerprints::kInfoBlockSize>());
    });
    fingerprints.with("master", [&](const Node& node) {
        terminal.setMasterFingerprint(node.hexOfSize<GcuFingerprints::kTemplate2Pair>());
    });
    fingerprints.with("users", [&](const Node& list) {
        for (const Node& item : list.array()) {
            item.object({"id", "value", "name", "templates"});
            GcuFingerprintUser user;
            user.id = item.at("id").latin1();
            user.value = valueBytes(item.at("value"));
            if (item.has("name")) user.name = item.at("name").latin1();
            user.templates = item.at("templates").hex();
            if (user.templates.size() != GcuFingerprints::kTemplatePair &&
                user.templates.size() != GcuFingerprints::kTemplate2Pair) {
                item.at("templates").fail("expected 244 or 772 bytes");
            }
            terminal.addFingerprintUser(user);
        }
    });
}

void readStores(const Node& stores, GcuTerminal& terminal) {
    stores.object({"blockSize", "legalCards", "file", "eventLog"});
    stores.with("blockSize", [&](const Node& node) {
        terminal.setDumpBlockSize(static_cast<std::size_t>(node.number(
            GcuStores::kSmallestBlock, static_cast<long long>(GcuStores::kLargestBlock))));
    });
    const std::pair<const char*, GcuStore> named[] = {{"legalCards", GcuStore::LegalCards},
                                                      {"file", GcuStore::File},
                                                      {"eventLog", GcuStore::EventLog}};
    for (const auto& [name, store] : named) {
        stores.with(name, [&](const Node& node) { terminal.setStore(store, node.hex()); });
    }
}

void readGcu(const Node& item, Simulator& simulator) {
    item.object({"id", "model", "clock", "parameters", "info", "cardReader", "eeprom", "sram",
                 "tables", "userFields", "users", "events", "fingerprints", "stores"});
    GcuTerminal& terminal =
        simulator.gcu(static_cast<std::uint16_t>(item.at("id").number(0, 0xFFFF)));
    item.with("model", [&](const Node& node) {
        const long long model = node.number(kModel412, kModel437);
        if (model != kModel412 && model != kModel437) node.fail("expected 412 or 437");
        terminal.setModel(model == kModel412 ? GcuModel::Qel412 : GcuModel::Qel437);
    });
    item.with("clock", [&](const Node& node) {
        terminal.setClock(node.hexOfSize<GcuTerminal::kClockSize>());
    });
    item.with("parameters", [&](const Node& node) {
        terminal.setParameterBlock(node.hexOfSize<GcuTerminal::kParameterBlockSize>());
    });
    item.with("info", [&](const Node& node) {
        terminal.setInfoBlock(node.hexOfSize<GcuTerminal::kInfoBlockSize>());
    });
    item.with("cardReader", [&](const Node& node) { terminal.setCardReaderSetting(node.hex()); });
    item.with("eeprom", [&](const Node& list) {
        readPages(list, GcuTerminal::kMemorySize, [&](std::size_t address, const Bytes& bytes) {
            terminal.setEeprom(static_cast<std::uint16_t>(address), bytes);
        });
    });
    item.with("sram", [&](const Node& list) {
        readPages(list, GcuTerminal::kMemorySize, [&](std::size_t address, const Bytes& bytes) {
            terminal.setSram(static_cast<std::uint16_t>(address), bytes);
        });
    });
    item.with("tables", [&](const Node& list) {
        readPages(list, GcuTerminal::kTableMemorySize, [&](std::size_t offset, const Bytes& bytes) {
            terminal.setTableMemory(offset, bytes);
        });
    });
    item.with("userFields", [&](const Node& node) {
        node.object({"idWidth", "nameWidth"});
        terminal.setUserFieldWidths(static_cast<std::size_t>(node.at("idWidth").number(1, 255)),
                                    static_cast<std::size_t>(node.at("nameWidth").number(0, 255)));
    });
    item.with("users", [&](const Node& list) { readUsers(list, terminal); });
    item.with("events", [&](const Node& list) { readEvents(list, terminal); });
    item.with("fingerprints", [&](const Node& node) { readFingerprints(node, terminal); });
    item.with("stores", [&](const Node& node) { readStores(node, terminal); });
}

// ---- Writing a document --------------------------------------------------------------------

// The 256-byte pages of a memory of size bytes that differ from a new terminal's.
Json changedPages(std::size_t size, const std::function<Bytes(std::size_t)>& page,
                  const std::function<Bytes(std::size_t)>& fresh) {
    Json pages = Json::array();
    for (std::size_t address = 0; address < size; address += kPageSize) {
        Bytes bytes = page(address);
        if (bytes != fresh(address)) {
            pages.push_back(Json{{"address", address}, {"bytes", hexOf(bytes)}});
        }
    }
    return pages;
}

Json nodeDocument(const NodeTerminal& terminal) {
    static const NodeTerminal fresh(0);
    Json cards = Json::array();
    for (const Bytes& card : terminal.cards()) cards.push_back(hexOf(card));
    Json entries = Json::array();
    for (const Bytes& entry : terminal.storedLogEntries()) {
        const std::uint32_t time = entry[1] | static_cast<std::uint32_t>(entry[2]) << 8 |
                                   static_cast<std::uint32_t>(entry[3]) << 16 |
                                   static_cast<std::uint32_t>(entry[4]) << 24;
        entries.push_back(
            Json{{"flags", entry[0] & 0x0F},
                 {"time", timeText(time)},
                 {"card", hexOf(Bytes(entry.begin() + NodeLog::kEntryHeaderSize, entry.end()))}});
    }
    const bool compressed = terminal.logMode() == NodeLog::Mode::Compressed;
    return Json{{"number", terminal.number()},
                {"clock", hexOf(terminal.clock())},
                {"clockTicks", terminal.clockMode() == NodeClock::Mode::Ticking},
                {"memory", changedPages(
                               NodeTerminal::kMemorySize,
                               [&](std::size_t a) {
                                   return terminal.memory(static_cast<std::uint16_t>(a), kPageSize);
                               },
                               [](std::size_t a) {
                                   return fresh.memory(static_cast<std::uint16_t>(a), kPageSize);
                               })},
                {"cards", cards},
                {"log",
                 {{"mode", compressed ? "compressed" : "uncompressed"},
                  {"entries", entries},
                  {"pendingPolls", terminal.pendingPollEntries()}}}};
}

Json gcuDocument(const GcuTerminal& terminal) {
    static const GcuTerminal fresh(0);
    Json users = Json::array();
    for (const GcuUserEntry& user : terminal.users()) {
        users.push_back(Json{{"id", latin1Text(withoutTrailing(user.id, 0x00))},
                             {"value", valueNumber(user.value)},
                             {"name", latin1Text(withoutTrailing(user.name, kNamePadding))}});
    }
    Json events = Json::array();
    for (const GcuEvent& event : terminal.queuedEvents()) {
        events.push_back(Json{{"time", timeText(event.timestamp)},
                              {"status", event.status},
                              {"codeA", event.codeA},
                              {"codeB", event.codeB},
                              {"text", latin1Text(Bytes(event.text.begin(), event.text.end()))}});
    }
    Json fingerprintUsers = Json::array();
    for (const GcuFingerprintUser& user : terminal.fingerprintUsers()) {
        fingerprintUsers.push_back(Json{{"id", latin1Text(user.id)},
                                        {"value", valueNumber(user.value)},
                                        {"name", latin1Text(user.name)},
                                        {"templates", hexOf(user.templates)}});
    }
    const auto memoryPages = [](auto read, auto readFresh) {
        return changedPages(GcuTerminal::kMemorySize, read, readFresh);
    };
    return Json{
        {"id", terminal.id()},
        {"model", terminal.model() == GcuModel::Qel412 ? kModel412 : kModel437},
        {"clock", hexOf(terminal.clock())},
        {"parameters", hexOf(terminal.parameterBlock())},
        {"info", hexOf(terminal.infoBlock())},
        {"cardReader", hexOf(terminal.cardReaderSetting())},
        {"eeprom",
         memoryPages(
             [&](std::size_t a) {
                 return terminal.eeprom(static_cast<std::uint16_t>(a), kPageSize);
             },
             [](std::size_t a) { return fresh.eeprom(static_cast<std::uint16_t>(a), kPageSize); })},
        {"sram",
         memoryPages(
             [&](std::size_t a) { return terminal.sram(static_cast<std::uint16_t>(a), kPageSize); },
             [](std::size_t a) { return fresh.sram(static_cast<std::uint16_t>(a), kPageSize); })},
        {"tables", changedPages(
                       GcuTerminal::kTableMemorySize,
                       [&](std::size_t a) { return terminal.tableMemory(a, kPageSize); },
                       [](std::size_t a) { return fresh.tableMemory(a, kPageSize); })},
        {"userFields",
         {{"idWidth", terminal.userIdWidth()}, {"nameWidth", terminal.userNameWidth()}}},
        {"users", users},
        {"events", events},
        {"fingerprints",
         {{"form527", terminal.fingerprint527()},
          {"info", hexOf(terminal.fingerprintInfo())},
          {"master", hexOf(terminal.masterFingerprint())},
          {"users", fingerprintUsers}}},
        {"stores",
         {{"blockSize", terminal.dumpBlockSize()},
          {"legalCards", hexOf(terminal.store(GcuStore::LegalCards))},
          {"file", hexOf(terminal.store(GcuStore::File))},
          {"eventLog", hexOf(terminal.store(GcuStore::EventLog))}}}};
}

}  // namespace

bool loadStateText(const std::string& text, Simulator& simulator, std::string& error) {
    try {
        const Json document = Json::parse(text);
        const Node root(document, "state");
        root.object({"nodes", "gcus"});
        root.with("nodes", [&](const Node& list) {
            for (const Node& item : list.array()) readNode(item, simulator);
        });
        root.with("gcus", [&](const Node& list) {
            for (const Node& item : list.array()) readGcu(item, simulator);
        });
        return true;
    } catch (const Json::exception& failure) {
        error = std::string("not JSON: ") + failure.what();
    } catch (const StateError& failure) {
        error = failure.what();
    }
    return false;
}

std::string stateText(Simulator& simulator) {
    Json nodes = Json::array();
    for (std::uint8_t number : simulator.nodeNumbers()) {
        nodes.push_back(nodeDocument(*simulator.findNode(number)));
    }
    Json gcus = Json::array();
    for (std::uint16_t id : simulator.gcuIds()) {
        gcus.push_back(gcuDocument(*simulator.findGcu(id)));
    }
    return Json{{"nodes", nodes}, {"gcus", gcus}}.dump(2) + "\n";
}

}  // namespace cynor::sim
