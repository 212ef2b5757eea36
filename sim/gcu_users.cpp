#include "gcu_users.h"

#include <algorithm>
#include <string>

namespace cynor::sim {
namespace {

// Identifiers compare without their trailing zero bytes.
std::string identifierKey(std::span<const std::uint8_t> bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    return keyOf(bytes.first(length));
}

}  // namespace

// Joins the fields in upload order without lengths or padding, so a reader must know the widths to
// split them.
std::vector<std::uint8_t> GcuUserEntry::packed() const {
    std::vector<std::uint8_t> bytes(id);
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

GcuUserList::GcuUserList(std::size_t idWidth, std::size_t nameWidth)
    : idWidth_(idWidth), nameWidth_(nameWidth) {}

void GcuUserList::setFieldWidths(std::size_t idWidth, std::size_t nameWidth) {
    idWidth_ = idWidth;
    nameWidth_ = nameWidth;
}

bool GcuUserList::upload(std::span<const std::uint8_t> payload) {
    if (payload.empty()) {
        return false;
    }
    const std::size_t count = payload[0];
    // Checked before anything is stored, so an upload is taken whole or not at all. A lone count
    // byte of 0 is valid and adds nobody.
    if (payload.size() != 1 + count * entrySize()) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = payload.subspan(1 + i * entrySize(), entrySize());
        GcuUserEntry user;
        user.id.assign(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(idWidth_));
        user.value = {entry[idWidth_], entry[idWidth_ + 1]};
        user.name.assign(entry.begin() + static_cast<std::ptrdiff_t>(idWidth_ + 2), entry.end());
        insert(std::move(user));
    }
    return true;
}

std::optional<GcuUserEntry> GcuUserList::find(std::span<const std::uint8_t> key) const {
    const GcuUserEntry* found = entries_.find(identifierKey(key));
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

bool GcuUserList::erase(std::span<const std::uint8_t> key) {
    return entries_.erase(identifierKey(key));
}

void GcuUserList::insert(GcuUserEntry entry) {
    const std::string key = identifierKey(entry.id);
    entries_.put(key, std::move(entry));
}

}  // namespace cynor::sim
