/*
 * Builds the upload request for users with fingerprint templates: one count byte, then one entry
 * per caller's record. The records come as one run of bytes, cut into pieces whose size depends on
 * the form, and each entry is written as identifier, value, name and templates. The field check
 * has to pass before packing, because the padding arithmetic relies on texts that fit their
 * widths. The size calculation and the entry writer describe the same layout and must change
 * together.
 */
#include "gcu/fingerprint_upload.h"

#include <algorithm>
#include <array>
#include <span>

#include "gcu/user_upload.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kGapByte = 0x00;

// One caller's record, its fields read at their fixed offsets.
class RecordView {
public:
    explicit RecordView(ConstBytes record) : record_(record) {}

    ConstBytes id() const { return text(kFingerprintIdOffset, kFingerprintIdBytes); }
    ConstBytes value() const {
        return record_.subspan(kFingerprintValueOffset, kFingerprintValueBytes);
    }
    ConstBytes name() const { return text(kFingerprintNameOffset, kFingerprintNameBytes); }
    ConstBytes templates() const { return record_.subspan(kFingerprintTemplatesOffset); }

private:
    // A text measured up to its NUL inside its field (the whole field when it holds none).
    ConstBytes text(std::size_t offset, std::size_t field) const {
        const ConstBytes bytes = record_.subspan(offset, field);
        const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        return bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
    }

    ConstBytes record_;
};

// The index must be below recordCount(), since subspan does not check its bounds.
RecordView recordAt(FingerprintForm form, ConstBytes records, std::size_t index) {
    const std::size_t size = fingerprintRecordSize(form);
    return RecordView(records.subspan(index * size, size));
}

// The division drops an incomplete record at the end.
std::size_t recordCount(FingerprintForm form, ConstBytes records) {
    return records.size() / fingerprintRecordSize(form);
}

// Both sides are widened to a signed type, so a negative limit stays negative: length 0 against
// limit -1 counts as too long, where an unsigned comparison would let it pass.
bool longerThan(std::size_t length, int limit) {
    return static_cast<long long>(length) > static_cast<long long>(limit);
}

// For Terminal527 the caller's width limits only the first record's identifier; later records get
// a fixed limit.
int idLimit(FingerprintForm form, std::size_t record, FingerprintFieldWidths widths) {
    return form == FingerprintForm::Terminal527 && record > 0 ? kLaterIdLimit527 : widths.id;
}

// Bytes of an entry before its templates.
std::uint64_t identificationBytes(FingerprintForm form, FingerprintFieldWidths widths) {
    const auto name = static_cast<std::uint64_t>(widths.name);
    // The identifier area has a fixed size here, so widths.id does not enter into the entry's
    // length.
    if (form == FingerprintForm::Terminal527) {
        return kIdArea527Bytes + kFingerprintValueBytes + kGap527Bytes + name;
    }
    return static_cast<std::uint64_t>(widths.id) + kFingerprintValueBytes + name;
}

// The text must not be longer than width, or the unsigned subtraction wraps.
void putPadded(ByteWriter& writer, ConstBytes text, std::size_t width, std::uint8_t padding) {
    writer.put(text);
    writer.fill(padding, width - text.size());
}

// The identifier, a colon when it leaves room for one, 0xFF bytes to the end of the area; an
// identifier longer than the area is cut to it.
void putIdArea527(ByteWriter& writer, ConstBytes id) {
    std::array<std::uint8_t, kIdArea527Bytes> area{};
    area.fill(kIdArea527Filler);
    const std::size_t kept = copyBounded(area, id);
    if (kept < area.size()) {
        area[kept] = kIdArea527Separator;
    }
    writer.put(area);
}

// The name, blanks up to the field's 16th byte, zero bytes beyond it.
void putName527(ByteWriter& writer, ConstBytes name, std::size_t width) {
    writer.put(name);
    // With width 24, a 5-character name gets 11 blanks and 8 zero bytes, while a 20-character name
    // gets no blanks and 4 zero bytes. The outer max keeps the blank count from wrapping when the
    // name passes the 16th byte.
    const std::size_t blanks = std::max(std::min(width, kNameBlanks527), name.size());
    writer.fill(kNamePadding, blanks - name.size());
    writer.fill(kGapByte, width - blanks);
}

void putEntry(ByteWriter& writer, FingerprintForm form, const RecordView& record,
              FingerprintFieldWidths widths) {
    const auto nameWidth = static_cast<std::size_t>(widths.name);
    if (form == FingerprintForm::Terminal527) {
        putIdArea527(writer, record.id());
        writer.put(record.value());
        writer.fill(kGapByte, kGap527Bytes);
        putName527(writer, record.name(), nameWidth);
    } else {
        putPadded(writer, record.id(), static_cast<std::size_t>(widths.id), kIdPadding);
        writer.put(record.value());
        putPadded(writer, record.name(), nameWidth, kNamePadding);
    }
    writer.put(record.templates());
}

}  // namespace

std::size_t fingerprintRecordSize(FingerprintForm form) {
    return form == FingerprintForm::First ? sizeof(CYNORFingerprintUserRecord)
                                          : sizeof(CYNORFingerprintUserRecord2);
}

// The templates run from a shared offset to the end of the record, so only the record size makes
// the forms differ.
std::size_t fingerprintTemplateBytes(FingerprintForm form) {
    return fingerprintRecordSize(form) - kFingerprintTemplatesOffset;
}

// Stops at the first field that is too long, testing the identifier before the name in each
// record. Without records it refuses nothing, whatever the widths.
FieldRefusal checkFingerprintFields(FingerprintForm form, ConstBytes records,
                                    FingerprintFieldWidths widths) {
    const std::size_t count = recordCount(form, records);
    for (std::size_t i = 0; i < count; ++i) {
        const RecordView record = recordAt(form, records, i);
        const int limit = idLimit(form, i, widths);
        if (longerThan(record.id().size(), limit)) {
            return {CYNOR_E_USER_ID_TOO_LONG, i, record.id().size(), limit};
        }
        if (longerThan(record.name().size(), widths.name)) {
            return {CYNOR_E_USER_NAME_TOO_LONG, i, record.name().size(), widths.name};
        }
    }
    return {};
}

// Computed in 64 bits, so the product is not cut to a narrower std::size_t before the caller sees
// it.
std::uint64_t fingerprintUploadSize(FingerprintForm form, std::size_t users,
                                    FingerprintFieldWidths widths) {
    const std::uint64_t entry = identificationBytes(form, widths) + fingerprintTemplateBytes(form);
    return 1 + static_cast<std::uint64_t>(users) * entry;
}

std::vector<std::uint8_t> packFingerprintUpload(FingerprintForm form, int count, ConstBytes records,
                                                FingerprintFieldWidths widths) {
    const std::size_t users = recordCount(form, records);
    const std::size_t size =
        users == 0 ? 1 : static_cast<std::size_t>(fingerprintUploadSize(form, users, widths));
    std::vector<std::uint8_t> request(size);
    ByteWriter writer(request);
    // Only the low byte of count is sent, so 300 goes out as 44; the number of entries that follow
    // comes from the records, not from count.
    writer.put(static_cast<std::uint8_t>(count & 0xFF));
    for (std::size_t i = 0; i < users; ++i) {
        putEntry(writer, form, recordAt(form, records, i), widths);
    }
    return request;
}

}  // namespace cynor::gcu
