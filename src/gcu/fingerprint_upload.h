// Packing the host's fingerprint user records into the terminal's upload request: a count byte,
// then per user an identification entry followed by the record's two templates with their
// values, unchanged.
//
// First and second forms: the identifier field (zero-padded to its width), the two user-value
// bytes, the name field (blank-padded to its width), the templates. 527 form: a 14-byte
// identifier area (the identifier, a colon, 0xFF bytes), the two user-value bytes, two zero
// bytes, the name field (blanks up to its 16th byte, zero bytes beyond), the templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "cynor.h"

namespace cynor::gcu {

enum class FingerprintForm {
    First,        // 278-byte records with 120-byte templates
    Second,       // 806-byte records with 384-byte templates
    Terminal527,  // 806-byte records, the 527 terminal's identification entry
};

struct FingerprintFieldWidths {
    int id = 0;
    int name = 0;
};

// Where the fields of a record stand; the first 34 bytes have the layout of a user record.
inline constexpr std::size_t kFingerprintIdOffset = offsetof(CYNORFingerprintUserRecord, Id);
inline constexpr std::size_t kFingerprintIdBytes = sizeof(CYNORFingerprintUserRecord::Id);
inline constexpr std::size_t kFingerprintValueOffset =
    offsetof(CYNORFingerprintUserRecord, UserValue);
inline constexpr std::size_t kFingerprintValueBytes = sizeof(CYNORFingerprintUserRecord::UserValue);
inline constexpr std::size_t kFingerprintNameOffset = offsetof(CYNORFingerprintUserRecord, Name);
inline constexpr std::size_t kFingerprintNameBytes = sizeof(CYNORFingerprintUserRecord::Name);
inline constexpr std::size_t kFingerprintTemplatesOffset =
    offsetof(CYNORFingerprintUserRecord, First);
static_assert(offsetof(CYNORFingerprintUserRecord2, UserValue) == kFingerprintValueOffset &&
              offsetof(CYNORFingerprintUserRecord2, Name) == kFingerprintNameOffset &&
              offsetof(CYNORFingerprintUserRecord2, First) == kFingerprintTemplatesOffset);

// The 527 identification entry.
inline constexpr std::size_t kIdArea527Bytes = 14;
inline constexpr std::uint8_t kIdArea527Filler = 0xFF;
inline constexpr std::uint8_t kIdArea527Separator = 0x3A;  // ':'
inline constexpr std::size_t kGap527Bytes = 2;
inline constexpr std::size_t kNameBlanks527 = 16;
// Every record after the first of a 527 upload is checked against the identifier area.
inline constexpr int kLaterIdLimit527 = static_cast<int>(kIdArea527Bytes);

// The caller's record size and the bytes of its two templates with their values.
std::size_t fingerprintRecordSize(FingerprintForm form);
std::size_t fingerprintTemplateBytes(FingerprintForm form);

// Which record, if any, does not fit its fields.
struct FieldRefusal {
    int result = CYNOR_OK;   // 0, 1101 or 1102
    std::size_t record = 0;  // the first record refused
    std::size_t length = 0;  // its text's length
    int limit = 0;           // the longest text accepted there
};

// Checks every record of records (a whole number of records of the form) in order: the id
// against widths.id (527 form: the first record only, every later one against 14), then the
// name against widths.name. Signed comparisons: a negative width refuses every text.
FieldRefusal checkFingerprintFields(FingerprintForm form, ConstBytes records,
                                    FingerprintFieldWidths widths);

// 1 + users x entry size; the widths must have passed checkFingerprintFields for a non-empty
// batch.
std::uint64_t fingerprintUploadSize(FingerprintForm form, std::size_t users,
                                    FingerprintFieldWidths widths);

// The request: the low byte of count, then each record's entry. records holds the records of
// a positive count, nothing otherwise.
std::vector<std::uint8_t> packFingerprintUpload(FingerprintForm form, int count, ConstBytes records,
                                                FingerprintFieldWidths widths);

}  // namespace cynor::gcu
