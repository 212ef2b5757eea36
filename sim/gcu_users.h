// The user list of a simulated GCU-addressed terminal: entries as the upload packs them
// (identifier field, two user-value bytes, name field), widths set by the terminal's
// configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "keyed_list.h"

namespace cynor::sim {

struct GcuUserEntry {
    std::vector<std::uint8_t> id;  // the identifier field, zero-padded to its width
    std::array<std::uint8_t, 2> value{};
    std::vector<std::uint8_t> name;  // the name field, blank-padded to its width
    // The entry as the upload carries it and a query returns it.
    std::vector<std::uint8_t> packed() const;
};

class GcuUserList {
public:
    GcuUserList(std::size_t idWidth, std::size_t nameWidth);

    void setFieldWidths(std::size_t idWidth, std::size_t nameWidth);
    std::size_t idWidth() const { return idWidth_; }
    std::size_t nameWidth() const { return nameWidth_; }

    // Upload: a count byte, then that many entries of the configured widths. A payload of any
    // other length is refused (false) and changes nothing. An entry whose identifier is
    // already listed replaces it.
    bool upload(std::span<const std::uint8_t> payload);
    // The entry whose identifier matches the key: both compared without their trailing zero
    // bytes.
    std::optional<GcuUserEntry> find(std::span<const std::uint8_t> key) const;
    bool erase(std::span<const std::uint8_t> key);
    void clear() { entries_.clear(); }
    // In the order they were first listed.
    std::vector<GcuUserEntry> entries() const { return entries_.values(); }
    std::size_t size() const { return entries_.size(); }
    // Lists the entry with its fields as they are; one with the same identifier is replaced.
    void insert(GcuUserEntry entry);

private:
    std::size_t entrySize() const { return idWidth_ + 2 + nameWidth_; }

    std::size_t idWidth_;
    std::size_t nameWidth_;
    KeyedList<GcuUserEntry> entries_;  // by identifier without its trailing zero bytes
};

}  // namespace cynor::sim
