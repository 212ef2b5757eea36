// Packing the host's user records into the terminal's upload form: per user the identifier
// field (zero-padded), the two user-value bytes and the name field (blank-padded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cynor.h"

namespace cynor::gcu {

using UserRecords = std::span<const CYNORUserInputRecord>;

struct UserFieldWidths {
    int id = 0;
    int name = 0;
};

inline constexpr std::uint8_t kIdPadding = 0x00;
inline constexpr std::uint8_t kNamePadding = 0x20;

// Length of the Id and Name texts, measured up to their NUL inside the 16-byte field (16 when
// the field holds none).
std::size_t userIdLength(const CYNORUserInputRecord& user);
std::size_t userNameLength(const CYNORUserInputRecord& user);

// 0, or 1101 / 1102 for the first user whose Id / Name is longer than its field (signed
// comparison: a negative width refuses even an empty text).
int checkUserFields(UserRecords users, UserFieldWidths widths);

// The bytes one user takes in the upload: id + 2 + name, counted wide enough for any widths.
std::uint64_t userEntrySize(UserFieldWidths widths);

// 1 + users x (id + 2 + name); the widths must have passed checkUserFields for a non-empty
// batch.
std::size_t userUploadSize(std::size_t userCount, UserFieldWidths widths);

// The upload payload: the low byte of count, then each user packed. users holds the records
// of a positive count, nothing otherwise.
std::vector<std::uint8_t> packUserUpload(int count, UserRecords users, UserFieldWidths widths);

}  // namespace cynor::gcu
