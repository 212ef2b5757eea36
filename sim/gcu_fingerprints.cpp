#include "gcu_fingerprints.h"

#include <algorithm>

namespace cynor::sim {
namespace {

// Second and Terminal527 carry templates of the same size and differ only in what stands before
// the name.
enum class EntryForm { First, Second, Terminal527 };

constexpr std::size_t kValueBytes = 2;
// The host's record: identifier and name fields of 16 bytes around the user value.
constexpr std::size_t kRecordTextField = 16;
constexpr std::size_t kRecordHead = kRecordTextField + kValueBytes + kRecordTextField;
// The 527 entry: identifier area, user value, two zero bytes, name field, templates.
constexpr std::size_t kIdArea527 = 14;
constexpr std::size_t kHead527 = kIdArea527 + kValueBytes + 2;
constexpr std::uint8_t kIdFiller527 = 0xFF;
constexpr std::uint8_t kIdSeparator527 = ':';

// Master fingerprint sub-commands.
constexpr std::uint8_t kMasterQuery = 0x01;
constexpr std::uint8_t kMasterUpdate = 0x02;

// Module commands.
constexpr std::uint8_t kModuleReady = 0x00;
constexpr std::uint8_t kModuleCount = 0x01;
constexpr std::uint8_t kModuleEcho = 0x02;
constexpr std::uint8_t kModuleErase = 0x03;

using Bytes = std::span<const std::uint8_t>;

std::size_t templateBytes(EntryForm form) {
    return form == EntryForm::First ? GcuFingerprints::kTemplatePair
                                    : GcuFingerprints::kTemplate2Pair;
}

// The 527 head is 18 bytes whatever idWidth is. With widths of 10 and 10 the three forms take 266,
// 794 and 800 bytes; with an idWidth of 16 the second form's head is 18 bytes too, and the last
// two forms become equal.
std::size_t entrySize(EntryForm form, std::size_t idWidth, std::size_t nameWidth) {
    const std::size_t head = form == EntryForm::Terminal527 ? kHead527 : idWidth + kValueBytes;
    return head + nameWidth + templateBytes(form);
}

// The text without the padding bytes at its end.
std::vector<std::uint8_t> withoutTrailing(Bytes bytes, std::initializer_list<std::uint8_t> pads) {
    std::size_t length = bytes.size();
    // Only the end is trimmed; a padding value between other bytes stays. A field made up of
    // padding gives an empty result.
    while (length > 0 && std::find(pads.begin(), pads.end(), bytes[length - 1]) != pads.end()) {
        --length;
    }
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// The identifier before its colon and 0xFF filler.
std::vector<std::uint8_t> idOfArea527(Bytes area) {
    // The filler has to go first, as the colon is the last byte only after that. One colon at most
    // is removed, and an identifier without one is kept whole.
    std::vector<std::uint8_t> id = withoutTrailing(area, {kIdFiller527});
    if (!id.empty() && id.back() == kIdSeparator527) id.pop_back();
    return id;
}

// The entry must be exactly entrySize bytes long for the same form and widths: whatever follows
// the name is taken as templates.
GcuFingerprintUser parseEntry(Bytes entry, EntryForm form, std::size_t idWidth,
                              std::size_t nameWidth) {
    GcuFingerprintUser user;
    std::size_t name = 0;
    if (form == EntryForm::Terminal527) {
        user.id = idOfArea527(entry.first(kIdArea527));
        user.value = {entry[kIdArea527], entry[kIdArea527 + 1]};
        // Starting the name at the full head skips the two bytes after the user value.
        name = kHead527;
    } else {
        user.id = withoutTrailing(entry.first(idWidth), {0x00});
        user.value = {entry[idWidth], entry[idWidth + 1]};
        name = idWidth + kValueBytes;
    }
    user.name = withoutTrailing(entry.subspan(name, nameWidth), {0x20, 0x00});
    const Bytes templates = entry.subspan(name + nameWidth);
    user.templates.assign(templates.begin(), templates.end());
    return user;
}

// Writes exactly width bytes, cutting a longer text and filling a shorter one with zeros, so the
// fields after it keep their offsets.
void appendField(std::vector<std::uint8_t>& out, Bytes text, std::size_t width) {
    const std::size_t kept = std::min(text.size(), width);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
    out.insert(out.end(), width - kept, 0x00);
}

}  // namespace

std::size_t GcuFingerprintUser::templateSize() const {
    // Any size other than 244, even an empty one, counts as the larger template.
    return templates.size() == GcuFingerprints::kTemplatePair ? 120 : 384;
}

std::vector<std::uint8_t> GcuFingerprintUser::record() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kRecordHead + templates.size());
    appendField(bytes, id, kRecordTextField);
    bytes.insert(bytes.end(), value.begin(), value.end());
    appendField(bytes, name, kRecordTextField);
    bytes.insert(bytes.end(), templates.begin(), templates.end());
    return bytes;
}

GcuFingerprints::GcuFingerprints()
    : info_{'C', 'Y', 'N', 'O', 'R', ' ', 'F', 'P', ' ', 'S', 'I', 'M', 0x01, 0x00, 0x00, 0x00} {}

bool GcuFingerprints::upload(std::span<const std::uint8_t> payload, std::size_t idWidth,
                             std::size_t nameWidth) {
    if (payload.empty()) return false;
    const std::size_t count = payload[0];
    const Bytes entries = payload.subspan(1);
    // A count of zero is accepted only when nothing follows it, and stores nothing.
    if (count == 0) return entries.empty();
    // The order matters only when both forms have the same size, since the first match wins.
    // Otherwise at most one of them can match.
    const EntryForm twins[2] = {terminal527_ ? EntryForm::Terminal527 : EntryForm::Second,
                                terminal527_ ? EntryForm::Second : EntryForm::Terminal527};
    for (const EntryForm form : {EntryForm::First, twins[0], twins[1]}) {
        const std::size_t size = entrySize(form, idWidth, nameWidth);
        // The total is checked before the first entry is stored, so a refused payload changes
        // nothing. With widths of 10 and 10, a count of 2 and 532 bytes after it match the first
        // form, 2 * 266.
        if (entries.size() != count * size) continue;
        for (std::size_t i = 0; i < count; ++i) {
            store(parseEntry(entries.subspan(i * size, size), form, idWidth, nameWidth));
        }
        return true;
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> GcuFingerprints::query(
    std::span<const std::uint8_t> key) const {
    // Stored identifiers have their padding removed; the key's trailing zero bytes go too.
    const GcuFingerprintUser* found = users_.find(keyOf(withoutTrailing(key, {0x00})));
    if (found == nullptr) return std::nullopt;
    return found->record();
}

std::optional<std::vector<std::uint8_t>> GcuFingerprints::master(
    std::span<const std::uint8_t> payload) {
    if (payload.size() == 1 && payload[0] == kMasterQuery) {
        return std::vector<std::uint8_t>(master_.begin(), master_.end());
    }
    // The exact length lets the copy below replace the whole array, never just one template.
    if (payload.size() == 1 + master_.size() && payload[0] == kMasterUpdate) {
        std::copy(payload.begin() + 1, payload.end(), master_.begin());
        return std::vector<std::uint8_t>{};
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> GcuFingerprints::module(
    std::span<const std::uint8_t> command) {
    if (command.empty()) return std::nullopt;
    // Bytes after the command are ignored except by the echo, which returns them; an echo with
    // none answers empty data.
    switch (command[0]) {
        case kModuleReady:
            return std::vector<std::uint8_t>{};
        case kModuleCount:
            // 300 stored users are answered as 2C 01.
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(users_.size() & 0xFF),
                                             static_cast<std::uint8_t>(users_.size() >> 8)};
        case kModuleEcho:
            return std::vector<std::uint8_t>(command.begin() + 1, command.end());
        case kModuleErase:
            // The master fingerprint and the information block are kept.
            users_.clear();
            return std::vector<std::uint8_t>{};
        default:
            return std::nullopt;
    }
}

void GcuFingerprints::store(GcuFingerprintUser user) {
    const std::string key = keyOf(user.id);
    users_.put(key, std::move(user));
}

}  // namespace cynor::sim
