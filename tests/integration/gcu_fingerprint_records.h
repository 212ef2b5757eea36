// Fingerprint user records and templates as a host fills them, with contents that show where
// each byte went.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cynor.h"

namespace cynor::fptest {

// Template bytes seed, seed + 1, ... and the value seed, ~seed.
template <typename Template>
Template makeTemplate(std::uint8_t seed) {
    Template t{};
    for (std::size_t i = 0; i < sizeof t.Data; ++i) t.Data[i] = static_cast<std::uint8_t>(seed + i);
    t.Value[0] = seed;
    t.Value[1] = static_cast<std::uint8_t>(~seed);
    return t;
}

// A record with the id and name texts (cut to their 16-byte fields, NUL-terminated when
// shorter), the user value seed + 1, seed + 2 and two templates seeded from seed.
template <typename Record>
Record makeRecord(const std::string& id, const std::string& name, std::uint8_t seed) {
    Record r{};
    std::memcpy(r.Id, id.data(), std::min(id.size(), sizeof r.Id));
    std::memcpy(r.Name, name.data(), std::min(name.size(), sizeof r.Name));
    r.UserValue[0] = static_cast<std::uint8_t>(seed + 1);
    r.UserValue[1] = static_cast<std::uint8_t>(seed + 2);
    using Template = decltype(r.First);
    r.First = makeTemplate<Template>(seed);
    r.Second = makeTemplate<Template>(static_cast<std::uint8_t>(seed + 0x40));
    return r;
}

template <typename T>
std::vector<std::uint8_t> bytesOf(const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof(T));
}

// The record's two templates with their values, as an upload carries them.
template <typename Record>
std::vector<std::uint8_t> templatesOf(const Record& r) {
    std::vector<std::uint8_t> bytes = bytesOf(r.First);
    const std::vector<std::uint8_t> second = bytesOf(r.Second);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

inline std::vector<std::uint8_t> textBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace cynor::fptest
