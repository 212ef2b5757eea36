#include "record.h"

#include "diagnostics.h"

namespace cynor::gateway {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

}  // namespace

const char* kindName(RecordKind kind) { return kind == RecordKind::Event ? "event" : "log"; }

std::string recordDocument(const std::string& terminal, long long sequence,
                           const CollectedRecord& record, long long receivedMs) {
    nlohmann::ordered_json document;
    document["terminal"] = terminal;
    document["sequence"] = sequence;
    for (const auto& [key, value] : record.fields.items()) {
        if (key != "terminal") document[key] = value;
    }
    document["kind"] = kindName(record.kind);
    document["receivedAt"] = utcText(receivedMs);
    document["raw"] = hex(record.raw);
    return document.dump();
}

}  // namespace cynor::gateway
