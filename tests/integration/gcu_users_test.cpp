// User records against the simulated terminal's user list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "cynor.h"
#include "support/frame_bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

// Calls the user-record exports on a handle and compares the result code, the request that reached
// the simulated terminal, and the terminal's user list afterwards. An upload is a count byte
// followed by one entry per user: the id padded with zeros, two value bytes, and the name padded
// with spaces. The request carries no field widths, so the widths passed to the export have to
// agree with the terminal's for its list to come out right. onlyRequest() suits a test with a
// single exchange; after several, requests().back() picks the latest.
constexpr std::uint8_t kSentinel = 0xEE;
constexpr std::uint8_t kUpload = 5;

using GcuUsers = GcuExports;

TEST_F(GcuUsers, UploadPacksIdsValuesAndNames) {
    terminal().setUserFieldWidths(4, 5);
    // Both users leave room in the 4-byte id and 5-byte name fields, so the padding shows. An
    // entry takes 4 + 2 + 5 = 11 bytes and the payload 1 + 2 x 11 = 23.
    const CYNORUserInputRecord users[] = {userRecord("123", 0x05, 0x00, "ANN"),
                                          userRecord("7", 0x01, 0x02, "BO")};
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 4, 5, 2, users, nullptr, kTimeoutMs),
              CYNOR_OK);
    const Request request = onlyRequest();
    EXPECT_EQ(request.command, kUpload);
    EXPECT_EQ(request.payload,
              (Bytes{0x02, 0x31, 0x32, 0x33, 0x00, 0x05, 0x00, 0x41, 0x4E, 0x4E, 0x20, 0x20,
                     0x37, 0x00, 0x00, 0x00, 0x01, 0x02, 0x42, 0x4F, 0x20, 0x20, 0x20}));
    ASSERT_EQ(terminal().users().size(), 2u);
    // The terminal finds this name only if it steps through the entries by the same 11 bytes; the
    // padding spaces stay part of the stored name.
    EXPECT_EQ(terminal().users()[1].name, textBytes("BO   "));
}

TEST_F(GcuUsers, AnIdAsLongAsItsFieldIsAcceptedOneMoreIsRefused) {
    terminal().setUserFieldWidths(4, 5);
    const CYNORUserInputRecord exact = userRecord("1234", 0, 0, "X");
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 4, 5, 1, &exact, nullptr, kTimeoutMs),
              CYNOR_OK);
    const Bytes payload = onlyRequest().payload;
    ASSERT_EQ(payload.size(), 1u + 4 + 2 + 5);
    // The id fills its four bytes without a terminating zero; the two zeros after it are the value
    // bytes.
    EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 7), (Bytes{'1', '2', '3', '4', 0, 0}));
    const CYNORUserInputRecord longer = userRecord("12345", 0, 0, "X");
    EXPECT_EQ(vqQEL412InsertMultiUserRecord(handle(), 4, 5, 1, &longer, nullptr, kTimeoutMs),
              CYNOR_E_USER_ID_TOO_LONG);
    // Still the one upload from above: the longer id was refused before a frame went out.
    EXPECT_EQ(requests().size(), 1u);
}

// Refused batches send nothing at all.
TEST_F(GcuUsers, RefusedBatchesSendNothing) {
    struct Case {
        const char* name;
        int idWidth;
        int nameWidth;
        std::vector<CYNORUserInputRecord> users;
        int expected;
    };
    // In the first batch two users fit, but CARLOS has six characters for a width of five, and
    // that fails the whole batch. With a negative width even an empty text is refused, since its
    // length of 0 already exceeds -1.
    const Case cases[] = {
        {"third name too long",
         4,
         5,
         {userRecord("1", 0, 0, "A"), userRecord("2", 0, 0, "B"), userRecord("3", 0, 0, "CARLOS")},
         CYNOR_E_USER_NAME_TOO_LONG},
        {"negative id width", -1, 5, {userRecord("", 0, 0, "")}, CYNOR_E_USER_ID_TOO_LONG},
        {"negative name width", 4, -1, {userRecord("", 0, 0, "")}, CYNOR_E_USER_NAME_TOO_LONG},
        // 1 + 200 x 402 bytes does not fit one exchange.
        {"too large", 200, 200, std::vector<CYNORUserInputRecord>(200, userRecord("1", 0, 0, "A")),
         CYNOR_E_PAYLOAD_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqQEL412InsertMultiUserRecord(handle(), c.idWidth, c.nameWidth,
                                                static_cast<int>(c.users.size()), c.users.data(),
                                                nullptr, kTimeoutMs),
                  c.expected);
    }
    // A count of 1 without an array is a bad argument, unlike a count of 0, which needs no array.
    EXPECT_EQ(vqQEL412InsertMultiUserRecord(handle(), 4, 5, 1, nullptr, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(terminal().users().empty());
}

TEST_F(GcuUsers, AnEmptyBatchSendsTheCountByteAlone) {
    // A negative width refuses texts only: with no user there is none to refuse.
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), -1, -1, 0, nullptr, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(onlyRequest().command, kUpload);
    EXPECT_EQ(onlyRequest().payload, Bytes{0x00});
}

TEST_F(GcuUsers, TextsWithoutNulAndWideFields) {
    // A 16-character Id and Name with no NUL inside their fields count 16 characters.
    CYNORUserInputRecord full{};
    // Both arrays are filled to their last byte, so a length search that relied on a NUL would run
    // on past the field.
    std::memset(full.Id, 'I', sizeof full.Id);
    std::memset(full.Name, 'N', sizeof full.Name);
    full.UserValue[0] = 0x0A;
    full.UserValue[1] = 0x0B;
    // Both widths exceed 255, so neither may be narrowed to a byte on the way. The payload is 1 +
    // 300 + 2 + 280 = 583 bytes.
    terminal().setUserFieldWidths(300, 280);
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 300, 280, 1, &full, nullptr, kTimeoutMs),
              CYNOR_OK);
    Bytes expected{0x01};
    expected.insert(expected.end(), 16, 'I');
    expected.insert(expected.end(), 300 - 16, 0x00);
    expected.insert(expected.end(), {0x0A, 0x0B});
    expected.insert(expected.end(), 16, 'N');
    expected.insert(expected.end(), 280 - 16, 0x20);
    EXPECT_EQ(onlyRequest().payload, expected);
    EXPECT_EQ(terminal().users().size(), 1u);
    // The limit is the width passed in, not the array size: 16 characters do not fit 15.
    EXPECT_EQ(vqQEL412InsertMultiUserRecord(handle(), 15, 280, 1, &full, nullptr, kTimeoutMs),
              CYNOR_E_USER_ID_TOO_LONG);
}

TEST_F(GcuUsers, QueryCopiesByte9sCountFromByte10) {
    const Bytes data = counting(20, 0x61);
    Bytes tail = data;
    tail.insert(tail.end(), 5, 0x99);  // more bytes than byte 9 counts
    // The scripted reply replaces the terminal's own answer, so no user has to be uploaded first.
    // Its count says 20 while 25 bytes follow.
    scriptReply(7, shortReply(sim::kGcuSet, 0, 20, tail));
    std::array<std::uint8_t, 256> out;
    out.fill(kSentinel);
    int outLength = 0;
    const std::uint8_t key[] = {'4', '2'};
    ASSERT_EQ(
        vqQEL412QueryUserRecord(handle(), 2, key, out.data(), &outLength, nullptr, kTimeoutMs),
        CYNOR_OK);
    EXPECT_EQ(outLength, 20);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), data);
    // The byte after the counted ones keeps its fill value, which shows that the five extra bytes
    // were not copied.
    EXPECT_EQ(out[20], kSentinel);
    EXPECT_EQ(onlyRequest().command, 7);
    EXPECT_EQ(onlyRequest().payload, (Bytes{'4', '2'}));
}

TEST_F(GcuUsers, UploadQueryDeleteQuery) {
    // The terminal keeps its initial widths here; they must match the 8 and 8 passed below for the
    // entry to come back intact.
    const CYNORUserInputRecord users[] = {userRecord("1001", 0x11, 0x22, "ALICE"),
                                          userRecord("1002", 0x33, 0x44, "BOB")};
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 8, 8, 2, users, nullptr, kTimeoutMs),
              CYNOR_OK);

    // The key is the bare four characters. The terminal ignores trailing zeros when it compares
    // ids, so the key still finds the id stored in an eight-byte field.
    const Bytes key = textBytes("1002");
    std::array<std::uint8_t, 255> out{};
    int outLength = 0;
    ASSERT_EQ(vqQEL412QueryUserRecord(handle(), 4, key.data(), out.data(), &outLength, nullptr,
                                      kTimeoutMs),
              CYNOR_OK);
    // The entry comes back padded as it was uploaded, without the count byte: 8 + 2 + 8 = 18
    // bytes.
    const Bytes entry{'1',  '0', '0', '2', 0,   0,   0,   0,   0x33,
                      0x44, 'B', 'O', 'B', ' ', ' ', ' ', ' ', ' '};
    ASSERT_EQ(outLength, 18);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 18), entry);

    ASSERT_EQ(vqQEL412DeleteUserRecord(handle(), 4, key.data(), nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(requests().back().command, 6);
    EXPECT_EQ(requests().back().payload, key);

    int detail = 0;
    // A value no reply could produce: the refused query has to leave the caller's length alone
    // while it still fills in the detail.
    outLength = -3;
    EXPECT_EQ(vqQEL412QueryUserRecord(handle(), 4, key.data(), out.data(), &outLength, &detail,
                                      kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, sim::GcuTerminal::kDetailNoSuchUser);
    EXPECT_EQ(outLength, -3);
    // The other user, 1001, is untouched by the deletion.
    ASSERT_EQ(terminal().users().size(), 1u);
}

TEST_F(GcuUsers, DeleteAllSendsCommand8WithoutPayload) {
    const CYNORUserInputRecord one = userRecord("9", 0, 0, "Z");
    ASSERT_EQ(vqQEL412InsertMultiUserRecord(handle(), 8, 8, 1, &one, nullptr, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(vqQEL412DeleteAllUserRecord(handle(), nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(requests().back().command, 8);
    EXPECT_TRUE(requests().back().payload.empty());
    EXPECT_TRUE(terminal().users().empty());
}

TEST_F(GcuUsers, LongDeleteKeysAreSentWhole) {
    // A key of 600 bytes is longer than a one-byte length can express. The terminal answers that
    // it has no such user, so the refusal comes from the lookup and not from the key's length.
    const Bytes key = counting(600, 0x01);
    int detail = 0;
    EXPECT_EQ(vqQEL412DeleteUserRecord(handle(), 600, key.data(), &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, sim::GcuTerminal::kDetailNoSuchUser);
    EXPECT_EQ(onlyRequest().payload, key);
}

}  // namespace
}  // namespace cynor::test
