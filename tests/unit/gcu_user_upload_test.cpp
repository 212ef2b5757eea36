// Packing user records for upload and checking their texts against the field widths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gcu/user_upload.h"
#include "support/records.h"

namespace cynor::gcu {
namespace {

using test::userRecord;

// The count byte comes first, then for each user the id padded with NULs to 4, the two value bytes
// and the name padded with spaces to 5: 1 + 2 * (4 + 2 + 5) = 23 bytes.
TEST(GcuUserUpload, PacksTwoUsers) {
    const std::vector<CYNORUserInputRecord> users{userRecord("123", 0x05, 0x00, "ANN"),
                                                  userRecord("7", 0x01, 0x02, "BO")};
    const std::vector<std::uint8_t> expected{0x02, 0x31, 0x32, 0x33, 0x00, 0x05, 0x00, 0x41,
                                             0x4E, 0x4E, 0x20, 0x20, 0x37, 0x00, 0x00, 0x00,
                                             0x01, 0x02, 0x42, 0x4F, 0x20, 0x20, 0x20};
    EXPECT_EQ(checkUserFields(users, {4, 5}), CYNOR_OK);
    EXPECT_EQ(packUserUpload(2, users, {4, 5}), expected);
}

TEST(GcuUserUpload, EmptyBatchIsTheCountByteAlone) {
    EXPECT_EQ(packUserUpload(0, {}, {4, 5}), std::vector<std::uint8_t>{0x00});
    // The count is cut to its low byte, so -1 becomes 0xFF and 0x102 becomes 0x02. Negative widths
    // do no harm here because there is no user to pad.
    EXPECT_EQ(packUserUpload(-1, {}, {-3, -3}), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(packUserUpload(0x102, {}, {4, 5}), std::vector<std::uint8_t>{0x02});
}

struct FieldCheck {
    const char* id;
    const char* name;
    UserFieldWidths widths;
    int expected;
};

TEST(GcuUserUpload, ChecksTextsAgainstTheirFields) {
    const FieldCheck cases[] = {
        {"1234", "ANN", {4, 5}, CYNOR_OK},  // id exactly the width
        {"12345", "ANN", {4, 5}, CYNOR_E_USER_ID_TOO_LONG},
        {"1", "ANNIE", {4, 5}, CYNOR_OK},
        {"1", "ANNIES", {4, 5}, CYNOR_E_USER_NAME_TOO_LONG},
        {"12345", "ANNIES", {4, 5}, CYNOR_E_USER_ID_TOO_LONG},  // the id is checked first
        {"", "", {-1, 5}, CYNOR_E_USER_ID_TOO_LONG},            // negative widths refuse all
        {"", "", {0, -1}, CYNOR_E_USER_NAME_TOO_LONG},
        {"", "", {0, 0}, CYNOR_OK},
    };
    for (const auto& c : cases) {
        const CYNORUserInputRecord record = userRecord(c.id, 0, 0, c.name);
        // The single record is passed as a span of one, with no copy into a vector.
        EXPECT_EQ(checkUserFields({&record, 1}, c.widths), c.expected) << c.id << "/" << c.name;
    }
}

// A text that fills its 16-byte field has no terminator, so the length must stop at the field's
// end instead of running on into the next member.
TEST(GcuUserUpload, TextsWithoutNulCountSixteenCharacters) {
    CYNORUserInputRecord record{};
    std::memset(record.Id, 'I', sizeof record.Id);
    std::memset(record.Name, 'N', sizeof record.Name);
    EXPECT_EQ(userIdLength(record), 16u);
    EXPECT_EQ(userNameLength(record), 16u);
    // Each check makes one width a single character too small, so the error code tells which field
    // was refused.
    EXPECT_EQ(checkUserFields({&record, 1}, {15, 16}), CYNOR_E_USER_ID_TOO_LONG);
    EXPECT_EQ(checkUserFields({&record, 1}, {16, 15}), CYNOR_E_USER_NAME_TOO_LONG);
    const auto payload = packUserUpload(1, {&record, 1}, {16, 16});
    // The id takes bytes 1 to 16, the two values bytes 17 and 18, and the name starts at byte 19.
    ASSERT_EQ(payload.size(), 1u + 16 + 2 + 16);
    EXPECT_EQ(payload[16], 'I');
    EXPECT_EQ(payload[17], 0x00);  // the user value follows the full identifier
    EXPECT_EQ(payload[19], 'N');
}

// A width cut to one byte would turn 300 into 44 and move all that follows the id. In full, the id
// takes bytes 1 to 300, the values 301 and 302, and the name 303 to 902.
TEST(GcuUserUpload, WidthsAbove255ArePaddedInFull) {
    const CYNORUserInputRecord record = userRecord("42", 0xAA, 0xBB, "Z");
    const UserFieldWidths widths{300, 600};
    ASSERT_EQ(userUploadSize(1, widths), 1u + 300 + 2 + 600);
    const auto payload = packUserUpload(1, {&record, 1}, widths);
    // The size function and the packer must agree, since one announces the length the other
    // produces.
    ASSERT_EQ(payload.size(), userUploadSize(1, widths));
    EXPECT_EQ(payload[1], '4');
    EXPECT_EQ(payload[2], '2');
    for (std::size_t i = 3; i <= 300; ++i) EXPECT_EQ(payload[i], 0x00) << i;
    EXPECT_EQ(payload[301], 0xAA);
    EXPECT_EQ(payload[302], 0xBB);
    EXPECT_EQ(payload[303], 'Z');
    for (std::size_t i = 304; i < payload.size(); ++i) EXPECT_EQ(payload[i], 0x20) << i;
}

}  // namespace
}  // namespace cynor::gcu
