// The state of a node-addressed terminal: its table of fields.
#include "node_terminal.h"
#include "state_json.h"

namespace cynor::sim::state {
namespace {

using T = NodeTerminal;

Field<T> cardsField() {
    return listField<T>(
        "cards",
        [](const Value& item, T& terminal) {
            if (!terminal.addCard(item.hex())) item.fail("expected 1 to 14 card bytes");
        },
        [](const T& terminal) {
            Json cards = Json::array();
            for (const Bytes& card : terminal.cards()) cards.push_back(hexText(card));
            return cards;
        });
}

std::uint32_t entryTime(const Bytes& entry) {
    return entry[1] | static_cast<std::uint32_t>(entry[2]) << 8 |
           static_cast<std::uint32_t>(entry[3]) << 16 | static_cast<std::uint32_t>(entry[4]) << 24;
}

// A log entry: its flags (bit 0 the flag, bits 2-3 the code less one), time and card.
struct Entry {
    long long flags = 0;
    std::uint32_t time = 0;
    Bytes card;
};

const Fields<Entry>& entryFields() {
    static const Fields<Entry> fields{
        member("flags", &Entry::flags, numberIn(0, 15), Presence::Required),
        member("time", &Entry::time, kPackedTime, Presence::Required),
        member("card", &Entry::card, kHex),
    };
    return fields;
}

const Fields<T>& logFields() {
    static const Fields<T> fields{
        {{"mode"},
         [](const Value& object, T& terminal) {
             NodeLog::Mode mode = terminal.logMode();
             if (object.has("mode")) {
                 const Value value = object.at("mode");
                 const std::string& text = value.string();
                 if (text != "compressed" && text != "uncompressed") {
                     value.fail("expected \"compressed\" or \"uncompressed\"");
                 }
                 mode =
                     text == "compressed" ? NodeLog::Mode::Compressed : NodeLog::Mode::Uncompressed;
             }
             // Setting the mode empties the log, which the entries then fill.
             terminal.setLogMode(mode);
         },
         [](const T& terminal, Json& object) {
             object["mode"] =
                 terminal.logMode() == NodeLog::Mode::Compressed ? "compressed" : "uncompressed";
         }},
        listField<T>(
            "entries",
            [](const Value& item, T& terminal) {
                Entry entry;
                readFields(item, entryFields(), entry);
                if (!terminal.recordTransaction(static_cast<std::uint8_t>(entry.flags), entry.time,
                                                entry.card)) {
                    item.fail("the card does not fit the log's mode, or the log is full");
                }
            },
            [](const T& terminal) {
                Json entries = Json::array();
                for (const Bytes& stored : terminal.storedLogEntries()) {
                    const Entry entry{
                        stored[0] & 0x0F, entryTime(stored),
                        Bytes(stored.begin() + NodeLog::kEntryHeaderSize, stored.end())};
                    entries.push_back(writeFields(entryFields(), entry));
                }
                return entries;
            }),
        {{"pendingPolls"},
         [](const Value& object, T& terminal) {
             if (!object.has("pendingPolls")) return;
             const auto stored = static_cast<long long>(terminal.storedLogEntries().size());
             terminal.keepPendingPolls(
                 static_cast<std::size_t>(object.at("pendingPolls").number(0, stored)));
         },
         [](const T& terminal, Json& object) {
             object["pendingPolls"] = terminal.pendingPollEntries();
         }},
    };
    return fields;
}

const Fields<T>& nodeFields() {
    static const NodeTerminal fresh(0);
    static const Fields<T> fields{
        keyField<T>("number", [](const T& terminal) { return terminal.number(); }),
        clockField<T>(),
        memoryField<T>(
            "memory", NodeTerminal::kMemorySize,
            [](const T& terminal, std::size_t address, std::size_t count) {
                return terminal.memory(static_cast<std::uint16_t>(address), count);
            },
            [](T& terminal, std::size_t address, const Bytes& bytes) {
                terminal.setMemory(static_cast<std::uint16_t>(address), bytes);
            },
            fresh),
        cardsField(),
        nestedField<T>("log", logFields()),
    };
    return fields;
}

}  // namespace

const FamilyState& nodeState() {
    static const FamilyState state =
        familyState<T>(Family::Node, "nodes", "number", 255, nodeFields);
    return state;
}

}  // namespace cynor::sim::state
