/*
 * Keeps a list of users in which no two identifiers are equal once trailing zero bytes are
 * ignored. Uploads are cut into entries by the current field widths and stored through insert;
 * insert, find and erase share locate, so they agree on what counts as the same user.
 */
#include "gcu_users.h"

#include <algorithm>

namespace cynor::sim {
namespace {

std::span<const std::uint8_t> withoutTrailingZeros(std::span<const std::uint8_t> bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    return bytes.first(length);
}

// Lets a zero-padded field match a shorter key: 31 32 00 00 equals 31 32. An identifier of zeros
// alone equals an empty one.
bool sameIdentifier(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto left = withoutTrailingZeros(a);
    const auto right = withoutTrailingZeros(b);
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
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
    const auto found = locate(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return *found;
}

bool GcuUserList::erase(std::span<const std::uint8_t> key) {
    const auto found = locate(key);
    if (found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    return true;
}

std::vector<GcuUserEntry>::const_iterator GcuUserList::locate(
    std::span<const std::uint8_t> key) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const GcuUserEntry& entry) { return sameIdentifier(entry.id, key); });
}

void GcuUserList::insert(GcuUserEntry entry) {
    const auto found = locate(entry.id);
    if (found != entries_.end()) {
        // Replaces in place, keeping the user's position. The index is needed because locate
        // returns a const iterator, which cannot be assigned through.
        entries_[static_cast<std::size_t>(found - entries_.begin())] = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
    }
}

}  // namespace cynor::sim
