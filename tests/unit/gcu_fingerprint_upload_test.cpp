// Packing fingerprint uploads: the entries of the three forms, byte for byte, and the checks of
// identifiers and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gcu/fingerprint_upload.h"

namespace cynor::gcu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Data counts up from the seed, wrapping at 256, so a template copied from a shifted position does
// not compare equal. Value holds the seed and its complement, two bytes that always differ, which
// shows them swapped.
template <typename Template>
void fillTemplate(Template& t, std::uint8_t seed) {
    for (std::size_t i = 0; i < sizeof t.Data; ++i) t.Data[i] = static_cast<std::uint8_t>(seed + i);
    t.Value[0] = seed;
    t.Value[1] = static_cast<std::uint8_t>(~seed);
}

template <typename Record>
Record record(const std::string& id, const std::string& name, std::uint8_t seed) {
    // Starts zeroed, so shorter texts are followed by NULs. A text that fills its field has none,
    // and longer ones are cut to the field.
    Record r{};
    std::memcpy(r.Id, id.data(), std::min(id.size(), sizeof r.Id));
    std::memcpy(r.Name, name.data(), std::min(name.size(), sizeof r.Name));
    r.UserValue[0] = static_cast<std::uint8_t>(seed + 1);
    r.UserValue[1] = static_cast<std::uint8_t>(seed + 2);
    fillTemplate(r.First, seed);
    // The offset of 0x40 keeps the two templates different, so swapping them or writing one twice
    // is noticed.
    fillTemplate(r.Second, static_cast<std::uint8_t>(seed + 0x40));
    return r;
}

// A view, not a copy: the vector must outlive it and must not grow meanwhile.
template <typename Record>
ConstBytes bytesOf(const std::vector<Record>& records) {
    return {reinterpret_cast<const std::uint8_t*>(records.data()), records.size() * sizeof(Record)};
}

// Both templates stand together at the end of the caller's record and enter the upload unchanged,
// so the expected bytes are taken straight from there: 278 - 34 = 244 in the first form, 806 - 34
// = 772 in the other two.
template <typename Record>
Bytes templatesOf(const Record& r) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
    return Bytes(bytes + kFingerprintTemplatesOffset, bytes + sizeof(Record));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using Record1 = CYNORFingerprintUserRecord;
using Record2 = CYNORFingerprintUserRecord2;

// An upload is one count byte and then, for each user, identifier, 2 bytes of user value, name and
// templates: 16 + 2 + 16 + 244 = 278. Terminal527 ignores the identifier width. Its entry has a
// fixed area of 14 bytes and 2 extra bytes behind the user value, so width 3 still gives 14 + 2 +
// 2 + 16 + 772 = 806, and a name width of 20 gives 810.
TEST(GcuFingerprintUpload, RecordAndTemplateSizes) {
    EXPECT_EQ(fingerprintRecordSize(FingerprintForm::First), 278u);
    EXPECT_EQ(fingerprintRecordSize(FingerprintForm::Second), 806u);
    EXPECT_EQ(fingerprintRecordSize(FingerprintForm::Terminal527), 806u);
    EXPECT_EQ(fingerprintTemplateBytes(FingerprintForm::First), 244u);
    EXPECT_EQ(fingerprintTemplateBytes(FingerprintForm::Second), 772u);
    // With 16-byte fields one entry is as large as the caller's record.
    EXPECT_EQ(fingerprintUploadSize(FingerprintForm::First, 1, {16, 16}), 1u + 278);
    EXPECT_EQ(fingerprintUploadSize(FingerprintForm::Second, 1, {16, 16}), 1u + 806);
    EXPECT_EQ(fingerprintUploadSize(FingerprintForm::Terminal527, 1, {3, 16}), 1u + 806);
    EXPECT_EQ(fingerprintUploadSize(FingerprintForm::Terminal527, 2, {3, 20}), 1u + 2 * 810);
}

// The two fields are padded differently: identifiers with zeros, names with blanks. Seed 0x10
// appears as the user value 0x11 0x12. The second entry follows the first without a gap.
TEST(GcuFingerprintUpload, FirstFormEntries) {
    const std::vector<Record1> records{record<Record1>("123", "ANN", 0x10),
                                       record<Record1>("7", "BO", 0x20)};
    const Bytes expected = concat({{0x02},
                                   {'1', '2', '3', 0x00, 0x11, 0x12, 'A', 'N', 'N', ' ', ' '},
                                   templatesOf(records[0]),
                                   {'7', 0x00, 0x00, 0x00, 0x21, 0x22, 'B', 'O', ' ', ' ', ' '},
                                   templatesOf(records[1])});
    EXPECT_EQ(checkFingerprintFields(FingerprintForm::First, bytesOf(records), {4, 5}).result,
              CYNOR_OK);
    EXPECT_EQ(packFingerprintUpload(FingerprintForm::First, 2, bytesOf(records), {4, 5}), expected);
}

// An identifier of 16 characters leaves no NUL in the caller's field, so its length has to be
// limited by the field size, or the user value behind it would be taken for text.
TEST(GcuFingerprintUpload, SecondFormEntriesWithFullFields) {
    const std::vector<Record2> records{record<Record2>("ABCDEFGHIJKLMNOP", "N", 0x30)};
    const Bytes packed =
        packFingerprintUpload(FingerprintForm::Second, 1, bytesOf(records), {16, 16});
    Bytes name = text("N");
    name.resize(16, ' ');
    EXPECT_EQ(
        packed,
        concat({{0x01}, text("ABCDEFGHIJKLMNOP"), {0x31, 0x32}, name, templatesOf(records[0])}));
}

// The area has 14 bytes: the identifier, a colon if there is room, then 0xFF. "1234" takes 5 bytes
// with its colon and leaves 9 for the filler; 14 characters leave no room for the colon.
TEST(GcuFingerprintUpload, Terminal527IdArea) {
    struct Case {
        std::string id;
        Bytes area;
    };
    const Bytes ff9(9, 0xFF);
    const Case cases[] = {
        {"1234", concat({text("1234:"), ff9})},      {"", concat({text(":"), Bytes(13, 0xFF)})},
        {"1234567890123", text("1234567890123:")},    // 13 characters end with the colon
        {"12345678901234", text("12345678901234")},   // 14 fill the area
        {"123456789012345", text("12345678901234")},  // longer ones are cut
    };
    for (const Case& c : cases) {
        const std::vector<Record2> records{record<Record2>(c.id, "AB", 0x50)};
        const Bytes packed =
            packFingerprintUpload(FingerprintForm::Terminal527, 1, bytesOf(records), {16, 16});
        ASSERT_EQ(packed.size(), 1u + 806) << c.id;
        EXPECT_EQ(Bytes(packed.begin() + 1, packed.begin() + 15), c.area) << c.id;
        // Behind the area stand the user value, here 0x51 0x52 from seed 0x50, and two zero bytes,
        // so the name starts at byte 19.
        EXPECT_EQ(Bytes(packed.begin() + 15, packed.begin() + 19), (Bytes{0x51, 0x52, 0x00, 0x00}))
            << c.id;
    }
}

// Blanks fill the name up to 16 characters only; a wider field goes on with zeros, so width 20
// gives "AB", 14 blanks and 4 zeros. The identifier width of 0 has no effect on the packed bytes.
TEST(GcuFingerprintUpload, Terminal527NameField) {
    struct Case {
        int width;
        Bytes field;
    };
    Bytes blanks16 = text("AB");
    blanks16.resize(16, ' ');
    const Case cases[] = {
        {20, concat({blanks16, Bytes(4, 0x00)})},
        {16, blanks16},
        {5, text("AB   ")},
        {2, text("AB")},
    };
    for (const Case& c : cases) {
        const std::vector<Record2> records{record<Record2>("9", "AB", 0x60)};
        const Bytes packed =
            packFingerprintUpload(FingerprintForm::Terminal527, 1, bytesOf(records), {0, c.width});
        const auto width = static_cast<std::size_t>(c.width);
        ASSERT_EQ(packed.size(), 1u + 14 + 2 + 2 + width + 772) << c.width;
        EXPECT_EQ(Bytes(packed.begin() + 19, packed.begin() + 19 + c.width), c.field) << c.width;
        EXPECT_EQ(Bytes(packed.begin() + 19 + c.width, packed.end()), templatesOf(records[0]));
    }
}

// A refusal gives the result (1101 for an identifier, 1102 for a name), the record's index from 0,
// the length found and the limit it broke. Checking stops at the first one. Lengths are compared
// as signed numbers, so a width of -1 refuses even an empty identifier. With Terminal527 the first
// identifier is held to the width passed in and later ones to 14, so 16 characters pass in the
// first record at width 16, while 15 fail in the second at width 20.
TEST(GcuFingerprintUpload, Checks) {
    struct Case {
        const char* name;
        FingerprintForm form;
        std::vector<std::pair<std::string, std::string>> users;  // id, name
        FingerprintFieldWidths widths;
        FieldRefusal expected;
    };
    const Case cases[] = {
        {"id at the width", FingerprintForm::First, {{"1234", "A"}}, {4, 4}, {}},
        {"id one over", FingerprintForm::First, {{"12345", "A"}}, {4, 4}, {1101, 0, 5, 4}},
        {"name one over", FingerprintForm::Second, {{"1", "ABCDE"}}, {4, 4}, {1102, 0, 5, 4}},
        {"second record's id",
         FingerprintForm::Second,
         {{"1", "A"}, {"12345", "B"}},
         {4, 4},
         {1101, 1, 5, 4}},
        {"id is checked before name",
         FingerprintForm::First,
         {{"12345", "ABCDEFG"}},
         {4, 4},
         {1101, 0, 5, 4}},
        {"negative width refuses an empty id",
         FingerprintForm::First,
         {{"", ""}},
         {-1, 4},
         {1101, 0, 0, -1}},
        {"527: the first id against the width",
         FingerprintForm::Terminal527,
         {{"1234567890123456", "A"}},
         {16, 4},
         {}},
        {"527: later ids against 14",
         FingerprintForm::Terminal527,
         {{"1", "A"}, {"123456789012345", "B"}},
         {20, 4},
         {1101, 1, 15, 14}},
        {"527: 14 characters pass later",
         FingerprintForm::Terminal527,
         {{"1", "A"}, {"12345678901234", "B"}},
         {1, 4},
         {}},
        {"527: names against the width",
         FingerprintForm::Terminal527,
         {{"1", "ABCDE"}},
         {4, 4},
         {1102, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Record2> records2;
        std::vector<Record1> records1;
        // Both record types are filled because the form decides which layout the checker steps
        // through: 278 bytes a record for the first form, 806 for the others.
        for (const auto& [id, name] : c.users) {
            records1.push_back(record<Record1>(id, name, 0));
            records2.push_back(record<Record2>(id, name, 0));
        }
        const ConstBytes bytes =
            c.form == FingerprintForm::First ? bytesOf(records1) : bytesOf(records2);
        const FieldRefusal refusal = checkFingerprintFields(c.form, bytes, c.widths);
        EXPECT_EQ(refusal.result, c.expected.result) << c.name;
        // The other members are compared only for a refusal; this test asks nothing of them after
        // a pass.
        if (c.expected.result != CYNOR_OK) {
            EXPECT_EQ(refusal.record, c.expected.record) << c.name;
            EXPECT_EQ(refusal.length, c.expected.length) << c.name;
            EXPECT_EQ(refusal.limit, c.expected.limit) << c.name;
        }
    }
}

// The count byte is the low byte of the count, so -1 becomes 0xFF, yet no entry follows. Without
// records the widths play no part, and even negative ones must not change the size.
TEST(GcuFingerprintUpload, EmptyBatchIsTheCountByteAlone) {
    for (const FingerprintForm form :
         {FingerprintForm::First, FingerprintForm::Second, FingerprintForm::Terminal527}) {
        EXPECT_EQ(packFingerprintUpload(form, 0, {}, {-5, -5}), Bytes{0x00});
        EXPECT_EQ(packFingerprintUpload(form, -1, {}, {16, 16}), Bytes{0xFF});
    }
}

// Widths above the caller's 16-byte fields must be filled by padding, not by reading further into
// the record. The identifier takes bytes 1-300, the user value 301-302, the name 303-702, and the
// templates start at 703.
TEST(GcuFingerprintUpload, WideFieldsArePaddedInFull) {
    const std::vector<Record1> records{record<Record1>("42", "Z", 0x70)};
    const Bytes packed =
        packFingerprintUpload(FingerprintForm::First, 1, bytesOf(records), {300, 400});
    ASSERT_EQ(packed.size(), 1u + 300 + 2 + 400 + 244);
    EXPECT_TRUE(
        std::all_of(packed.begin() + 3, packed.begin() + 301, [](auto b) { return b == 0; }));
    EXPECT_EQ(packed[301], 0x71);
    EXPECT_EQ(packed[303], 'Z');
    EXPECT_TRUE(
        std::all_of(packed.begin() + 304, packed.begin() + 703, [](auto b) { return b == ' '; }));
}

}  // namespace
}  // namespace cynor::gcu
