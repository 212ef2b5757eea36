// The state of a GCU-addressed terminal: its table of fields.
#include "event_model.h"
#include "gcu_terminal.h"
#include "state_json.h"

namespace cynor::sim::state {
namespace {

using T = GcuTerminal;

constexpr std::uint8_t kNamePadding = 0x20;

// A fixed block of bytes, hex in the document.
template <std::size_t Size>
Field<T> blockField(const char* key, std::array<std::uint8_t, Size> (T::*get)() const,
                    void (T::*set)(const std::array<std::uint8_t, Size>&)) {
    return {{key},
            [=](const Value& object, T& terminal) {
                if (object.has(key)) (terminal.*set)(object.at(key).template hexOfSize<Size>());
            },
            [=](const T& terminal, Json& object) { object[key] = hexText((terminal.*get)()); }};
}

std::array<std::uint8_t, 2> valueBytes(long long value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

long long valueNumber(const std::array<std::uint8_t, 2>& value) {
    return value[0] | static_cast<long long>(value[1]) << 8;
}

Bytes padded(Bytes field, std::size_t width, std::uint8_t padding) {
    if (field.size() < width) field.resize(width, padding);
    return field;
}

Bytes withoutTrailing(Bytes field, std::uint8_t padding) {
    while (!field.empty() && field.back() == padding) field.pop_back();
    return field;
}

Field<T> modelField() {
    return {{"model"},
            [](const Value& object, T& terminal) {
                if (!object.has("model")) return;
                const Value value = object.at("model");
                const EventModel* model =
                    eventModelNumbered(static_cast<std::uint16_t>(value.number(0, 0xFFFF)));
                if (model == nullptr) value.fail("expected " + eventModelNumbers(" or "));
                terminal.setModel(model->model());
            },
            [](const T& terminal, Json& object) {
                object["model"] = eventModel(terminal.model()).number();
            }};
}

Field<T> cardReaderField() {
    return field<T, Bytes>(
        "cardReader", kHex, [](const T& t) { return t.cardReaderSetting(); },
        [](T& t, Bytes v) { t.setCardReaderSetting(v); });
}

Field<T> memory(const char* key, std::size_t size, bool eeprom, const T& fresh) {
    return memoryField<T>(
        key, size,
        [eeprom](const T& t, std::size_t address, std::size_t count) {
            const auto at = static_cast<std::uint16_t>(address);
            return eeprom ? t.eeprom(at, count) : t.sram(at, count);
        },
        [eeprom](T& t, std::size_t address, const Bytes& bytes) {
            const auto at = static_cast<std::uint16_t>(address);
            if (eeprom) {
                t.setEeprom(at, bytes);
            } else {
                t.setSram(at, bytes);
            }
        },
        fresh);
}

Field<T> tablesField(const T& fresh) {
    return memoryField<T>(
        "tables", T::kTableMemorySize,
        [](const T& t, std::size_t offset, std::size_t count) {
            return t.tableMemory(offset, count);
        },
        [](T& t, std::size_t offset, const Bytes& bytes) { t.setTableMemory(offset, bytes); },
        fresh);
}

Field<T> userFieldsField() {
    return {{"userFields"},
            [](const Value& object, T& terminal) {
                if (!object.has("userFields")) return;
                const Value widths = object.at("userFields");
                widths.expectKeys({"idWidth", "nameWidth"});
                terminal.setUserFieldWidths(
                    static_cast<std::size_t>(widths.at("idWidth").number(1, 255)),
                    static_cast<std::size_t>(widths.at("nameWidth").number(0, 255)));
            },
            [](const T& terminal, Json& object) {
                object["userFields"] = {{"idWidth", terminal.userIdWidth()},
                                        {"nameWidth", terminal.userNameWidth()}};
            }};
}

// A user as the document gives it: its identifier and name without their padding.
struct User {
    Bytes id;
    long long value = 0;
    Bytes name;
    Bytes templates;  // fingerprint users only
};

Fields<User> userFields(bool withTemplates) {
    Fields<User> fields{
        member("id", &User::id, kLatin1, Presence::Required),
        member("value", &User::value, numberIn(0, 0xFFFF), Presence::Required),
        member("name", &User::name, kLatin1),
    };
    if (withTemplates) {
        const Codec<Bytes> templates{[](const Value& value) {
                                         Bytes bytes = value.hex();
                                         if (bytes.size() != GcuFingerprints::kTemplatePair &&
                                             bytes.size() != GcuFingerprints::kTemplate2Pair) {
                                             value.fail("expected 244 or 772 bytes");
                                         }
                                         return bytes;
                                     },
                                     kHex.format};
        fields.push_back(member("templates", &User::templates, templates, Presence::Required));
    }
    return fields;
}

Field<T> usersField() {
    static const Fields<User> fields = userFields(false);
    return listField<T>(
        "users",
        [](const Value& item, T& terminal) {
            User user;
            readFields(item, fields, user);
            terminal.addUser({padded(user.id, terminal.userIdWidth(), 0x00), valueBytes(user.value),
                              padded(user.name, terminal.userNameWidth(), kNamePadding)});
        },
        [](const T& terminal) {
            Json users = Json::array();
            for (const GcuUserEntry& entry : terminal.users()) {
                const User user{withoutTrailing(entry.id, 0x00),
                                valueNumber(entry.value),
                                withoutTrailing(entry.name, kNamePadding),
                                {}};
                users.push_back(writeFields(fields, user));
            }
            return users;
        });
}

const Fields<GcuEvent>& eventFields() {
    static const Fields<GcuEvent> fields{
        member("time", &GcuEvent::timestamp, kPackedTime, Presence::Required),
        member("status", &GcuEvent::status, numberIn(0, 255)),
        member("codeA", &GcuEvent::codeA, numberIn(0, 255)),
        member("codeB", &GcuEvent::codeB, numberIn(0, 255)),
        member("text", &GcuEvent::text, kLatin1Text),
    };
    return fields;
}

Field<T> eventsField() {
    return listField<T>(
        "events",
        [](const Value& item, T& terminal) {
            GcuEvent event;
            readFields(item, eventFields(), event);
            terminal.injectEvent(event);
        },
        [](const T& terminal) {
            Json events = Json::array();
            for (const GcuEvent& event : terminal.queuedEvents()) {
                events.push_back(writeFields(eventFields(), event));
            }
            return events;
        });
}

const Fields<T>& fingerprintFields() {
    static const Fields<User> users = userFields(true);
    static const Fields<T> fields{
        field<T, bool>(
            "form527", kBoolean, [](const T& t) { return t.fingerprint527(); },
            [](T& t, bool v) { t.setFingerprint527(v); }),
        blockField<GcuFingerprints::kInfoBlockSize>("info", &T::fingerprintInfo,
                                                    &T::setFingerprintInfo),
        blockField<GcuFingerprints::kTemplate2Pair>("master", &T::masterFingerprint,
                                                    &T::setMasterFingerprint),
        listField<T>(
            "users",
            [](const Value& item, T& terminal) {
                User user;
                readFields(item, users, user);
                terminal.addFingerprintUser(
                    {user.id, valueBytes(user.value), user.name, user.templates});
            },
            [](const T& terminal) {
                Json list = Json::array();
                for (const GcuFingerprintUser& stored : terminal.fingerprintUsers()) {
                    const User user{stored.id, valueNumber(stored.value), stored.name,
                                    stored.templates};
                    list.push_back(writeFields(users, user));
                }
                return list;
            }),
    };
    return fields;
}

Field<T> storeField(const char* key, GcuStore store) {
    return field<T, Bytes>(
        key, kHex, [store](const T& t) { return t.store(store); },
        [store](T& t, Bytes v) { t.setStore(store, std::move(v)); });
}

const Fields<T>& storeFields() {
    static const Fields<T> fields{
        field<T, long long>(
            "blockSize",
            numberIn(GcuStores::kSmallestBlock, static_cast<long long>(GcuStores::kLargestBlock)),
            [](const T& t) { return static_cast<long long>(t.dumpBlockSize()); },
            [](T& t, long long v) { t.setDumpBlockSize(static_cast<std::size_t>(v)); }),
        storeField("legalCards", GcuStore::LegalCards),
        storeField("file", GcuStore::File),
        storeField("eventLog", GcuStore::EventLog),
    };
    return fields;
}

const Fields<T>& gcuFields() {
    static const GcuTerminal fresh(0);
    static const Fields<T> fields{
        keyField<T>("id", [](const T& terminal) { return terminal.id(); }),
        modelField(),
        clockField<T>(),
        blockField<T::kParameterBlockSize>("parameters", &T::parameterBlock, &T::setParameterBlock),
        blockField<T::kInfoBlockSize>("info", &T::infoBlock, &T::setInfoBlock),
        cardReaderField(),
        memory("eeprom", T::kMemorySize, true, fresh),
        memory("sram", T::kMemorySize, false, fresh),
        tablesField(fresh),
        userFieldsField(),
        usersField(),
        eventsField(),
        nestedField<T>("fingerprints", fingerprintFields()),
        nestedField<T>("stores", storeFields()),
    };
    return fields;
}

}  // namespace

const FamilyState& gcuState() {
    static const FamilyState state = familyState<T>(Family::Gcu, "gcus", "id", 0xFFFF, gcuFields);
    return state;
}

}  // namespace cynor::sim::state
