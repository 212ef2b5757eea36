// The pieces the state document (state_file.h) is mapped with: a value of the document with
// its place for messages, the text forms of its fields, and tables of fields. A table lists the
// fields of one kind of object once, each with how it is read into the object and written from
// it, so reading and writing follow the same list; readFields also refuses keys the table does
// not know and names the place of every fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "frames.h"
#include "node_clock.h"
#include "terminal.h"

namespace cynor::sim::state {

// Ordered, so that a written document keeps its fields in the order of their tables.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A document that does not describe terminals; the text names the place and the fault.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value of the document and where it stands ("state.gcus[0].users[3].id").
class Value {
public:
    Value(const Json& value, std::string where) : value_(value), where_(std::move(where)) {}

    const std::string& where() const { return where_; }
    [[noreturn]] void fail(const std::string& what) const;

    bool isObject() const { return value_.is_object(); }
    bool has(const char* name) const { return value_.is_object() && value_.contains(name); }
    // The field; a missing one fails.
    Value at(const char* name) const;
    std::vector<Value> array() const;
    // An object whose keys are all among the names.
    void expectKeys(const std::vector<const char*>& names) const;

    long long number(long long min, long long max) const;
    bool boolean() const;
    const std::string& string() const;
    Bytes hex() const;
    template <std::size_t Size>
    std::array<std::uint8_t, Size> hexOfSize() const {
        const Bytes bytes = hex();
        if (bytes.size() != Size) fail("expected " + std::to_string(Size) + " bytes");
        std::array<std::uint8_t, Size> fixed{};
        std::copy(bytes.begin(), bytes.end(), fixed.begin());
        return fixed;
    }
    // Characters U+0000 to U+00FF, one byte each.
    Bytes latin1() const;
    // "YYYY-MM-DD hh:mm:ss" as a packed timestamp.
    std::uint32_t time() const;

private:
    const Json& value_;
    std::string where_;
};

// ---- Text forms ---------------------------------------------------------------------------

std::string hexText(std::span<const std::uint8_t> bytes);
std::string latin1Text(std::span<const std::uint8_t> bytes);
std::string timeText(std::uint32_t packed);

// ---- Tables of fields -----------------------------------------------------------------------

// One row of a table: the keys it owns, how it reads them from an object into the target (when
// they are there, or failing when a required one is not), and how it writes them.
template <typename T>
struct Field {
    std::vector<const char*> keys;
    std::function<void(const Value& object, T& target)> read;
    std::function<void(const T& source, Json& object)> write;
};

template <typename T>
using Fields = std::vector<Field<T>>;

// Reads every row of the table in its order; `object` may carry no key the table does not own.
template <typename T>
void readFields(const Value& object, const Fields<T>& fields, T& target) {
    if (!object.isObject()) object.fail("expected an object");
    std::vector<const char*> keys;
    for (const Field<T>& field : fields)
        keys.insert(keys.end(), field.keys.begin(), field.keys.end());
    object.expectKeys(keys);
    for (const Field<T>& field : fields) field.read(object, target);
}

template <typename T>
Json writeFields(const Fields<T>& fields, const T& source) {
    Json object = Json::object();
    for (const Field<T>& field : fields) field.write(source, object);
    return object;
}

// How one kind of value is read from the document and written to it.
template <typename V>
struct Codec {
    std::function<V(const Value&)> parse;
    std::function<Json(const V&)> format;
};

inline Codec<long long> numberIn(long long min, long long max) {
    return {[=](const Value& value) { return value.number(min, max); },
            [](const long long& number) { return Json(number); }};
}
inline const Codec<Bytes> kHex{[](const Value& value) { return value.hex(); },
                               [](const Bytes& bytes) { return Json(hexText(bytes)); }};
inline const Codec<Bytes> kLatin1{[](const Value& value) { return value.latin1(); },
                                  [](const Bytes& bytes) { return Json(latin1Text(bytes)); }};
inline const Codec<std::string> kLatin1Text{
    [](const Value& value) {
        const Bytes bytes = value.latin1();
        return std::string(bytes.begin(), bytes.end());
    },
    [](const std::string& text) {
        return Json(
            latin1Text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }};
inline const Codec<std::uint32_t> kPackedTime{
    [](const Value& value) { return value.time(); },
    [](const std::uint32_t& packed) { return Json(timeText(packed)); }};
inline const Codec<bool> kBoolean{[](const Value& value) { return value.boolean(); },
                                  [](const bool& flag) { return Json(flag); }};

enum class Presence { Optional, Required };

// A row of one key: read with the codec and handed to `set`, written from what `get` gives. An
// optional key left out leaves the target as it is.
template <typename T, typename V>
Field<T> field(const char* key, const Codec<V>& codec, std::function<V(const T&)> get,
               std::function<void(T&, V)> set, Presence presence = Presence::Optional) {
    const bool required = presence == Presence::Required;
    return {{key},
            [=](const Value& object, T& target) {
                if (required || object.has(key)) set(target, codec.parse(object.at(key)));
            },
            [=](const T& source, Json& object) { object[key] = codec.format(get(source)); }};
}

// A row of one data member of the target, converted to and from the codec's type.
template <typename T, typename M, typename V>
Field<T> member(const char* key, M T::*pointer, const Codec<V>& codec,
                Presence presence = Presence::Optional) {
    return field<T, V>(
        key, codec, [pointer](const T& source) { return static_cast<V>(source.*pointer); },
        [pointer](T& target, V value) { target.*pointer = static_cast<M>(std::move(value)); },
        presence);
}

// A list field: each element read by `readItem` (which adds it to the target) and written by
// `writeItems` (which gives the elements as written).
template <typename T>
Field<T> listField(const char* key, std::function<void(const Value& item, T& target)> readItem,
                   std::function<Json(const T&)> writeItems) {
    return {{key},
            [=](const Value& object, T& target) {
                if (!object.has(key)) return;
                for (const Value& item : object.at(key).array()) readItem(item, target);
            },
            [=](const T& source, Json& object) { object[key] = writeItems(source); }};
}

// A field holding an object whose own table reads into and writes from the same target.
template <typename T>
Field<T> nestedField(const char* key, const Fields<T>& fields) {
    return {{key},
            [=](const Value& object, T& target) {
                if (object.has(key)) readFields(object.at(key), fields, target);
            },
            [=](const T& source, Json& object) { object[key] = writeFields(fields, source); }};
}

// Memories (node memory, EEPROM, SRAM, the table memory): written as the 256-byte pages that
// differ from a new terminal's, [{"address": A, "bytes": HEX}]; read back at their addresses.
inline constexpr std::size_t kMemoryPage = 256;
void readMemoryPages(const Value& list, std::size_t size,
                     const std::function<void(std::size_t address, const Bytes&)>& write);

template <typename T>
Field<T> memoryField(const char* key, std::size_t size,
                     std::function<Bytes(const T&, std::size_t address, std::size_t count)> read,
                     std::function<void(T&, std::size_t address, const Bytes&)> write,
                     const T& fresh) {
    return {{key},
            [=](const Value& object, T& target) {
                if (!object.has(key)) return;
                readMemoryPages(object.at(key), size, [&](std::size_t address, const Bytes& bytes) {
                    write(target, address, bytes);
                });
            },
            [=, &fresh](const T& source, Json& object) {
                Json pages = Json::array();
                for (std::size_t address = 0; address < size; address += kMemoryPage) {
                    const Bytes bytes = read(source, address, kMemoryPage);
                    if (bytes == read(fresh, address, kMemoryPage)) continue;
                    pages.push_back(Json{{"address", address}, {"bytes", hexText(bytes)}});
                }
                object[key] = std::move(pages);
            }};
}

// The row of a terminal's key ("number", "id"): written first, read by the document itself.
template <typename T>
Field<T> keyField(const char* key, std::function<long long(const T&)> get) {
    return {{key},
            [](const Value&, T&) {},
            [=](const T& source, Json& object) { object[key] = get(source); }};
}

// A terminal's clock and whether it ticks ("clock", "clockTicks"): one row, so that both are set
// at once. A key left out keeps what the terminal has.
template <typename T>
Field<T> clockField() {
    return {{"clock", "clockTicks"},
            [](const Value& object, T& terminal) {
                NodeClock::Mode mode = terminal.clockMode();
                if (object.has("clockTicks")) {
                    mode = object.at("clockTicks").boolean() ? NodeClock::Mode::Ticking
                                                             : NodeClock::Mode::Fixed;
                }
                const NodeClock::Bytes clock =
                    object.has("clock") ? object.at("clock").hexOfSize<NodeClock::kSize>()
                                        : terminal.clock();
                terminal.setClock(clock, mode);
            },
            [](const T& terminal, Json& object) {
                object["clock"] = hexText(terminal.clock());
                object["clockTicks"] = terminal.clockMode() == NodeClock::Mode::Ticking;
            }};
}

// ---- The terminals of one family in a document ----------------------------------------------

struct FamilyState {
    Family family;
    const char* section;  // "nodes"
    const char* key;      // "number"
    std::uint16_t maxAddress;
    // The terminal's object, its key among the rest: read into the terminal (the document has
    // made it by its key), and written from it.
    std::function<void(const Value& object, Terminal& terminal)> read;
    std::function<Json(const Terminal& terminal)> write;
};

// The section of terminals of type T, mapped by their table.
template <typename T>
FamilyState familyState(Family family, const char* section, const char* key,
                        std::uint16_t maxAddress, const Fields<T>& (*fields)()) {
    return {family,
            section,
            key,
            maxAddress,
            [fields](const Value& object, Terminal& terminal) {
                readFields(object, fields(), static_cast<T&>(terminal));
            },
            [fields](const Terminal& terminal) {
                return writeFields(fields(), static_cast<const T&>(terminal));
            }};
}

const FamilyState& nodeState();
const FamilyState& gcuState();

}  // namespace cynor::sim::state
