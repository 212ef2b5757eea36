// Fingerprint exports against the simulated terminal over loopback TCP: the upload entries of
// the three forms as the terminal receives them, the queries, the master fingerprint, the
// information block and the module command.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cynor.h"
#include "gcu_fingerprint_records.h"
#include "simulator.h"
#include "support/bytes.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::gcutest {
namespace {

using namespace cynor::test;
using sim::Family;
using sim::Fault;
using sim::Request;

using fptest::makeRecord;
using fptest::makeTemplate;
using fptest::templatesOf;
using fptest::textBytes;
using Record1 = CYNORFingerprintUserRecord;
using Record2 = CYNORFingerprintUserRecord2;

// Drives the fingerprint uploads, queries, master fingerprint, information block and module
// command against the simulated terminal over TCP. Tests check both ends: the request payload as
// received, byte by byte, and the outputs handed back to the caller. Field widths set on the
// terminal have to match those passed to an upload, since entries carry no widths of their own.
// Outputs are filled with a marker beforehand to show that failures leave them alone, and refused
// arguments are checked by an empty request list.
constexpr std::uint8_t kUpload = 31;
constexpr std::uint8_t kQuery = 32;
constexpr std::uint8_t kInfo = 34;
constexpr std::uint8_t kMaster = 35;
constexpr std::uint8_t kModule = 36;
constexpr std::uint8_t kMark = 0xEE;
constexpr int kUntouched = -9;

// Joins the parts in order, so an expected payload can be written down field by field as it lies
// in the frame.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

template <typename T>
void mark(T& value) {
    std::memset(&value, kMark, sizeof value);
}

// True when the whole object still holds the mark. One changed byte makes it false, so it detects
// a partial write but does not tell where it happened.
template <typename T>
bool isMarked(const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    return std::all_of(bytes, bytes + sizeof value, [](std::uint8_t b) { return b == kMark; });
}

using GcuFingerprints = cynor::test::GcuExports;

// A null record pointer is accepted when there are no records to read, and the widths are not
// checked either, as the -1 values show. A count of -1 goes out as its low byte 0xFF, and the
// terminal refuses it because no entries follow.
TEST_F(GcuFingerprints, AnUploadOfNoUserSendsTheCountByteAlone) {
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 8, 8, 0, nullptr, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(
        vqQEL412InsertMultiUserFingerPrinter2(handle(), -1, -1, 0, nullptr, nullptr, kTimeoutMs),
        CYNOR_OK);
    EXPECT_EQ(
        vqQEL412InsertMultiUserFingerPrinter527(handle(), 8, 8, -1, nullptr, nullptr, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);  // 0xFF users announced, none follow
    const auto all = requests();
    ASSERT_EQ(all.size(), 3u);
    for (const Request& request : all) EXPECT_EQ(request.command, kUpload);
    EXPECT_EQ(all[0].payload, Bytes{0x00});
    EXPECT_EQ(all[1].payload, Bytes{0x00});
    EXPECT_EQ(all[2].payload, Bytes{0xFF});
}

TEST_F(GcuFingerprints, FirstFormEntriesPadIdsWithZerosAndNamesWithSpaces) {
    // The same 4 and 6 are passed to the uploads below. With other widths the terminal would look
    // for the templates at the wrong offset.
    terminal().setUserFieldWidths(4, 6);
    const Record1 exact = makeRecord<Record1>("1234", "AB", 0x10);
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 4, 6, 1, &exact, nullptr, kTimeoutMs),
              CYNOR_OK);
    // The entry is 4 + 2 + 6 + 244 = 256 bytes after the count byte. The id fills its field, the
    // user value is the seed 0x10 plus 1 and 2, and "AB" gets four spaces to reach 6 bytes.
    EXPECT_EQ(
        onlyRequest().payload,
        concat({{0x01}, textBytes("1234"), {0x11, 0x12}, textBytes("AB    "), templatesOf(exact)}));
    ASSERT_EQ(terminal().fingerprintUsers().size(), 1u);
    EXPECT_EQ(terminal().fingerprintUsers()[0].templates, templatesOf(exact));

    // One character over the id field: refused before anything is written to the channel.
    const Record1 over = makeRecord<Record1>("12345", "AB", 0x10);
    int detail = kUntouched;
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 4, 6, 1, &over, &detail, kTimeoutMs),
              CYNOR_E_USER_ID_TOO_LONG);
    EXPECT_STREQ(CYNORLastErrorText(), "record 0: the id has 5 characters, more than 4");
    EXPECT_EQ(detail, kUntouched);
    const Record1 longName = makeRecord<Record1>("1", "ABCDEFG", 0x10);
    EXPECT_EQ(
        vqQEL412InsertMultiUserFingerPrinter(handle(), 4, 6, 1, &longName, nullptr, kTimeoutMs),
        CYNOR_E_USER_NAME_TOO_LONG);
    // Still the one request of the valid upload; neither refused record reached the channel.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(GcuFingerprints, SecondFormChecksTheRecord806BytesOn) {
    terminal().setUserFieldWidths(16, 16);
    // The second id has 17 characters, but makeRecord copies 16 of them and leaves no room for a
    // NUL. The length check must therefore stop at the end of the field instead of running on into
    // the user value.
    const Record2 pair[] = {makeRecord<Record2>("7", "ONE", 0x20),
                            makeRecord<Record2>("12345678901234567", "TWO", 0x30)};
    // The second id fills its 16-byte field with no NUL: 16 characters.
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter2(handle(), 15, 16, 2, pair, nullptr, kTimeoutMs),
              CYNOR_E_USER_ID_TOO_LONG);
    // The index in the text shows that record 1 was examined at its own place in the array, 806
    // bytes after record 0.
    EXPECT_STREQ(CYNORLastErrorText(), "record 1: the id has 16 characters, more than 15");
    EXPECT_TRUE(requests().empty());

    // Two users exceed the 1028 bytes of one user's request: they go in one request of 1613.
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter2(handle(), 16, 16, 2, pair, nullptr, kTimeoutMs),
              CYNOR_OK);
    Bytes name = textBytes("ONE");
    name.resize(16, ' ');
    Bytes id = textBytes("7");
    id.resize(16, 0x00);
    const Bytes payload = onlyRequest().payload;
    // An entry is 16 + 2 + 16 + 2 * 386 = 806 bytes, so the first ends at offset 807, counting the
    // count byte, and the second id lies at 807 to 822.
    ASSERT_EQ(payload.size(), 1u + 2 * 806);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 807),
              concat({{0x02}, id, {0x21, 0x22}, name, templatesOf(pair[0])}));
    EXPECT_EQ(Bytes(payload.begin() + 807, payload.begin() + 823), textBytes("1234567890123456"));
    EXPECT_EQ(terminal().fingerprintUsers().size(), 2u);
}

TEST_F(GcuFingerprints, SeveralFirstFormUsersTravelInOneRequest) {
    terminal().setUserFieldWidths(16, 16);
    std::vector<Record1> users;
    for (int i = 0; i < 5; ++i) {
        // Seeds 0 to 4 make the templates differ between users, so an entry built from the wrong
        // record would not match.
        users.push_back(makeRecord<Record1>("U" + std::to_string(i), "N", std::uint8_t(i)));
    }
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 16, 16, 5, users.data(), nullptr,
                                                   kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload.size(), 1u + 5 * 278);
    ASSERT_EQ(terminal().fingerprintUsers().size(), 5u);
    // The last user is compared because an error in the entry size adds up: one byte too many per
    // entry would shift this one by four.
    EXPECT_EQ(terminal().fingerprintUsers()[4].templates, templatesOf(users[4]));
}

TEST_F(GcuFingerprints, AnUploadBeyondOneExchangeIsRefused) {
    terminal().setUserFieldWidths(16, 16);
    // 100 entries of 806 bytes and the count byte would need 80601 bytes.
    const std::vector<Record2> users(100, makeRecord<Record2>("1", "A", 0));
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter2(handle(), 16, 16, 100, users.data(), nullptr,
                                                    kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter527(handle(), 16, 16, 100, users.data(), nullptr,
                                                      kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_TRUE(requests().empty());
    // The largest that fits: 81 users of 806 bytes and the count byte.
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter2(handle(), 16, 16, 81, users.data(), nullptr,
                                                    kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload.size(), 1u + 81 * 806);
}

TEST_F(GcuFingerprints, Terminal527IdAreas) {
    struct Case {
        std::string id;
        Bytes area;
    };
    // The id area is 14 bytes: the id, a colon if there is room, then 0xFF up to the end. "1234:"
    // takes 5 bytes and leaves 9 to fill, 13 characters leave room for the colon alone, and 14
    // leave none, so a full area has no terminator.
    const Case cases[] = {
        {"1234", concat({textBytes("1234:"), Bytes(9, 0xFF)})},
        {"1234567890123", textBytes("1234567890123:")},
        {"12345678901234", textBytes("12345678901234")},
    };
    // With 16-byte fields the second form's entries have the 527 entries' size.
    terminal().setUserFieldWidths(16, 16);
    terminal().setFingerprint527(true);
    for (const Case& c : cases) {
        sim().clearReceived();
        const Record2 user = makeRecord<Record2>(c.id, "AB", 0x50);
        ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter527(handle(), 14, 16, 1, &user, nullptr,
                                                          kTimeoutMs),
                  CYNOR_OK)
            << c.id;
        const Bytes payload = onlyRequest().payload;
        // Here an entry is 14 id bytes, 2 user value bytes, 2 zeros, 16 name bytes and 772
        // template bytes, again 806. The size alone cannot tell the two entry forms apart, so the
        // terminal needs its 527 setting.
        ASSERT_EQ(payload.size(), 1u + 806) << c.id;
        EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 15), c.area) << c.id;
        // The seed 0x50 gives the user value 0x51, 0x52; the two zeros after it have no
        // counterpart in the record.
        EXPECT_EQ(Bytes(payload.begin() + 15, payload.begin() + 19),
                  (Bytes{0x51, 0x52, 0x00, 0x00}))
            << c.id;
    }
    // The stored users are found by their ids.
    for (const Case& c : cases) {
        CYNORFingerprintTemplate2 first{};
        CYNORFingerprintTemplate2 second{};
        int size = 0;
        EXPECT_EQ(
            vqQEL412QueryUserFingerPrinter2(handle(), static_cast<int>(c.id.size()),
                                            reinterpret_cast<const unsigned char*>(c.id.data()),
                                            &first, &second, &size, nullptr, kTimeoutMs),
            CYNOR_OK)
            << c.id;
    }

    // Every record after the first is checked against 14, whatever the id width.
    const Record2 pair[] = {makeRecord<Record2>("1", "A", 0),
                            makeRecord<Record2>("123456789012345", "B", 0)};
    sim().clearReceived();
    EXPECT_EQ(
        vqQEL412InsertMultiUserFingerPrinter527(handle(), 20, 16, 2, pair, nullptr, kTimeoutMs),
        CYNOR_E_USER_ID_TOO_LONG);
    EXPECT_TRUE(requests().empty());
}

TEST_F(GcuFingerprints, Terminal527NameFieldOfTwentyBytes) {
    // An id width of 8 does not shorten the id area: the name still starts at payload offset 1 +
    // 14 + 4 = 19.
    terminal().setUserFieldWidths(8, 20);
    const Record2 user = makeRecord<Record2>("42", "ANNA", 0x60);
    ASSERT_EQ(
        vqQEL412InsertMultiUserFingerPrinter527(handle(), 8, 20, 1, &user, nullptr, kTimeoutMs),
        CYNOR_OK);
    const Bytes payload = onlyRequest().payload;
    // 14 + 4 + 20 + 772 = 810 bytes follow the count byte, 4 more than with a 16-byte name field.
    ASSERT_EQ(payload.size(), 1u + 810);
    Bytes name = textBytes("ANNA");
    // The name is padded with spaces as far as the record's 16 bytes reach; the remaining 4 bytes
    // of the wider field are zeros. The two fills must not be swapped or merged.
    name.resize(16, ' ');
    name.resize(20, 0x00);
    EXPECT_EQ(Bytes(payload.begin() + 19, payload.begin() + 39), name);
    EXPECT_EQ(Bytes(payload.begin() + 39, payload.end()), templatesOf(user));
    ASSERT_EQ(terminal().fingerprintUsers().size(), 1u);
    // The terminal gives back id and name without their padding.
    EXPECT_EQ(terminal().fingerprintUsers()[0].id, textBytes("42"));
    EXPECT_EQ(terminal().fingerprintUsers()[0].name, textBytes("ANNA"));
}

TEST_F(GcuFingerprints, UserQueriesReturnBothTemplatesAndTheRecordSize) {
    // With 8-byte fields an uploaded first-form entry has 8 + 2 + 8 + 244 = 262 bytes, yet the
    // query below reports 278. The size is that of the full record with 16-byte fields and does
    // not follow the widths set here.
    terminal().setUserFieldWidths(8, 8);
    const Record1 small = makeRecord<Record1>("1001", "ALICE", 0x01);
    const Record2 large = makeRecord<Record2>("2002", "BOB", 0x02);
    // Users of both forms are stored side by side, so the two queries must pick theirs by key and
    // copy templates of the matching size.
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 8, 8, 1, &small, nullptr, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter2(handle(), 8, 8, 1, &large, nullptr, kTimeoutMs),
              CYNOR_OK);

    const unsigned char key1[] = {'1', '0', '0', '1'};
    CYNORFingerprintTemplate first{};
    CYNORFingerprintTemplate second{};
    int size = kUntouched;
    ASSERT_EQ(vqQEL412QueryUserFingerPrinter(handle(), 4, key1, &first, &second, &size, nullptr,
                                             kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(size, 278);
    EXPECT_EQ(fptest::bytesOf(first), fptest::bytesOf(small.First));
    EXPECT_EQ(fptest::bytesOf(second), fptest::bytesOf(small.Second));
    EXPECT_EQ(requests().back().command, kQuery);
    EXPECT_EQ(requests().back().payload, Bytes(key1, key1 + 4));

    const unsigned char key2[] = {'2', '0', '0', '2'};
    CYNORFingerprintTemplate2 first2{};
    CYNORFingerprintTemplate2 second2{};
    size = kUntouched;
    ASSERT_EQ(vqQEL412QueryUserFingerPrinter2(handle(), 4, key2, &first2, &second2, &size, nullptr,
                                              kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(size, 806);
    EXPECT_EQ(fptest::bytesOf(first2), fptest::bytesOf(large.First));
    EXPECT_EQ(fptest::bytesOf(second2), fptest::bytesOf(large.Second));

    // An unknown user: status 1 with the terminal's detail, no output written.
    const unsigned char unknown[] = {'9'};
    // The successful query above filled this template, so it has to be marked again before it can
    // show that the failing one writes nothing.
    mark(first2);
    int detail = kUntouched;
    size = kUntouched;
    EXPECT_EQ(vqQEL412QueryUserFingerPrinter2(handle(), 1, unknown, &first2, &second2, &size,
                                              &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, sim::GcuTerminal::kDetailNoSuchUser);
    EXPECT_EQ(size, kUntouched);
    EXPECT_TRUE(isMarked(first2));
}

// A reply shorter than the template positions: what did not arrive reads as 0.
TEST_F(GcuFingerprints, QueryOfAShortReplyCopiesZerosBeyondIt) {
    // The short reply is 10 + 40 + 3 = 53 bytes long, while the first template is read from byte
    // 46, where it lies in a full reply: 12 header bytes and 34 bytes of id, user value and name.
    scriptReply(kQuery, shortReply(sim::kGcuSet, 0, 40, counting(40, 0x01)));
    CYNORFingerprintTemplate first;
    CYNORFingerprintTemplate second;
    // Marked so that the zeros found later must have been written by the call and are not left
    // from initialization.
    mark(first);
    mark(second);
    int size = kUntouched;
    const unsigned char key[] = {'1'};
    ASSERT_EQ(vqQEL412QueryUserFingerPrinter(handle(), 1, key, &first, &second, &size, nullptr,
                                             kTimeoutMs),
              CYNOR_OK);
    // The size is reported in full although most of the record did not arrive, so it is no measure
    // of how much was received.
    EXPECT_EQ(size, 278);
    // Reply bytes 46 on: data bytes 36-39, the CRC and end byte, then the zeroed buffer.
    const Bytes got = fptest::bytesOf(first);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{37, 38, 39, 40}));
    // The first 7 bytes are 4 data bytes and the 3-byte trailer. The trailer is copied like data,
    // and it is skipped here because its CRC values are not of interest.
    EXPECT_TRUE(std::all_of(got.begin() + 7, got.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(fptest::bytesOf(second), Bytes(sizeof second, 0x00));
}

TEST_F(GcuFingerprints, MasterFingerprintUpdateAndQuery) {
    // Different seeds make an exchange of the two templates visible in both directions.
    const auto first = makeTemplate<CYNORFingerprintTemplate2>(0x11);
    const auto second = makeTemplate<CYNORFingerprintTemplate2>(0x99);
    ASSERT_EQ(vqQEL412UpdateMasterFP(handle(), &first, &second, nullptr, kTimeoutMs), CYNOR_OK);
    const Request update = onlyRequest();
    EXPECT_EQ(update.command, kMaster);
    // Update and query share one command and are told apart by the first payload byte, 0x02 here
    // and 0x01 for the query. The update adds 2 * 386 template bytes to it, hence 773.
    EXPECT_EQ(update.payload, concat({{0x02}, fptest::bytesOf(first), fptest::bytesOf(second)}));
    ASSERT_EQ(update.payload.size(), 773u);

    CYNORFingerprintTemplate2 gotFirst{};
    CYNORFingerprintTemplate2 gotSecond{};
    ASSERT_EQ(vqQEL412QueryMasterFP(handle(), &gotFirst, &gotSecond, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(requests().back().payload, Bytes{0x01});
    EXPECT_EQ(fptest::bytesOf(gotFirst), fptest::bytesOf(first));
    EXPECT_EQ(fptest::bytesOf(gotSecond), fptest::bytesOf(second));
}

TEST_F(GcuFingerprints, MasterQueryNeedsMoreThanFourteenBytes) {
    struct Case {
        Bytes reply;
        int result;
    };
    // A short reply has 13 bytes plus its data, so one data byte is still refused and two are
    // enough. Two bytes are far from a whole template, so success here does not mean that complete
    // templates arrived.
    const Case cases[] = {
        {shortReply(sim::kGcuSet, 0, 1, {0x42}), CYNOR_E_NO_DATA},  // 14 bytes
        {shortReply(sim::kGcuSet, 0, 2, {0x42, 0x43}), CYNOR_OK},   // 15 bytes
        {shortReply(sim::kGcuSet, 0, 0, {}), CYNOR_E_NO_DATA},      // 13 bytes
    };
    for (const Case& c : cases) {
        scriptReply(kMaster, c.reply);
        CYNORFingerprintTemplate2 first;
        CYNORFingerprintTemplate2 second;
        mark(first);
        mark(second);
        const int result = vqQEL412QueryMasterFP(handle(), &first, &second, nullptr, kTimeoutMs);
        EXPECT_EQ(result, c.result) << c.reply.size();
        // Ties the two facts together: the outputs keep their marks exactly when the call fails.
        EXPECT_EQ(isMarked(first), c.result != CYNOR_OK) << c.reply.size();
        EXPECT_EQ(isMarked(second), c.result != CYNOR_OK) << c.reply.size();
        if (result == CYNOR_E_NO_DATA) {
            EXPECT_STREQ(CYNORLastErrorText(),
                         ("the master fingerprint reply has " + std::to_string(c.reply.size()) +
                          " bytes, at least 15 needed")
                             .c_str());
        }
    }
}

TEST_F(GcuFingerprints, InformationBlock) {
    const sim::GcuFingerprints::InfoBlock block{'F',  'P',  0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF};
    terminal().setFingerprintInfo(block);
    // One byte longer than the block, so that a copy running past 16 bytes would change the last
    // element.
    std::array<std::uint8_t, 17> info;
    info.fill(kMark);
    int count = kUntouched;
    ASSERT_EQ(vqQEL412GetFPInfo(handle(), info.data(), &count, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 16), Bytes(block.begin(), block.end()));
    EXPECT_EQ(info[16], kMark);
    // Has to be checked before the next call, after which there is more than one request.
    EXPECT_EQ(onlyRequest().command, kInfo);
    EXPECT_TRUE(onlyRequest().payload.empty());

    failNextWithDetail(kInfo, 0x0102);
    int detail = 0;
    info.fill(kMark);
    count = kUntouched;
    EXPECT_EQ(vqQEL412GetFPInfo(handle(), info.data(), &count, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x0102);
    EXPECT_EQ(count, kUntouched);
    EXPECT_EQ(info[0], kMark);
}

TEST_F(GcuFingerprints, ModuleCommands) {
    struct Case {
        const char* name;
        Bytes command;
        int result;
        Bytes data;
    };
    // The first command byte selects the function. The echo returns what follows it, so 4 bytes
    // sent give 3 back, and a reply without data is a success with length 0.
    const Case cases[] = {
        {"no data bytes", {0x00}, CYNOR_OK, {}},
        {"echo", {0x02, 0xA1, 0xB2, 0xC3}, CYNOR_OK, {0xA1, 0xB2, 0xC3}},
        {"user count", {0x01}, CYNOR_OK, {0x00, 0x00}},
        {"unknown command", {0x7F}, CYNOR_E_STATUS1_OR_BAD_NAME, {}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 256> out;
        out.fill(kMark);
        int length = kUntouched;
        EXPECT_EQ(vqQEL412FPCMD(handle(), c.command.data(), static_cast<int>(c.command.size()),
                                out.data(), &length, nullptr, kTimeoutMs),
                  c.result)
            << c.name;
        EXPECT_EQ(requests().back().command, kModule) << c.name;
        EXPECT_EQ(requests().back().payload, c.command) << c.name;
        // On failure the length stays unwritten, so the checks on it and on the copied data do not
        // apply.
        if (c.result != CYNOR_OK) {
            EXPECT_EQ(length, kUntouched) << c.name;
            continue;
        }
        EXPECT_EQ(length, static_cast<int>(c.data.size())) << c.name;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.data.size())), c.data)
            << c.name;
        // The first byte past the reported data must be untouched; with no data that is out[0].
        EXPECT_EQ(out[c.data.size()], kMark) << c.name;
    }
}

// A count byte of 255 in a reply that holds fewer bytes: the copy reads the zeroed buffer past
// what arrived and never passes the 255-byte output.
// Byte 9 claims 255 data bytes, the reply carries 5: only those 5 are reported.
TEST_F(GcuFingerprints, ModuleReplyCountBeyondTheReply) {
    scriptReply(kModule, shortReply(sim::kGcuSet, 0, 255, counting(5, 0x61)));
    // Larger than the 255 bytes the reply claims, so that a copy trusting the count would still
    // land inside the array and be seen by the last check.
    std::array<std::uint8_t, 300> out;
    out.fill(kMark);
    int length = kUntouched;
    const std::uint8_t command[] = {0x02};
    ASSERT_EQ(vqQEL412FPCMD(handle(), command, 1, out.data(), &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), counting(5, 0x61));
    EXPECT_TRUE(std::all_of(out.begin() + 5, out.end(), [](auto b) { return b == kMark; }));
}

TEST_F(GcuFingerprints, NullArgumentsAreRefusedBeforeAnythingIsSent) {
    CYNORFingerprintTemplate2 t{};
    CYNORFingerprintTemplate small{};
    std::array<std::uint8_t, 255> out{};
    int n = 0;
    const unsigned char key[] = {'1'};
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 8, 8, 1, nullptr, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_STREQ(CYNORLastErrorText(), "`records` is NULL");
    EXPECT_EQ(vqQEL412QueryUserFingerPrinter(handle(), 1, nullptr, &small, &small, &n, nullptr,
                                             kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(
        vqQEL412QueryUserFingerPrinter(handle(), -1, key, &small, &small, &n, nullptr, kTimeoutMs),
        CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(
        vqQEL412QueryUserFingerPrinter2(handle(), 1, key, &t, nullptr, &n, nullptr, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412QueryMasterFP(handle(), nullptr, &t, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412UpdateMasterFP(handle(), &t, nullptr, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412GetFPInfo(handle(), nullptr, &n, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412FPCMD(handle(), nullptr, 1, out.data(), &n, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(vqQEL412FPCMD(handle(), key, 1, nullptr, &n, nullptr, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());
}

TEST_F(GcuFingerprints, TerminalFailuresPassThrough) {
    // Affects the next upload only. The terminal's detail must reach the caller unchanged, next to
    // the result code for status 1.
    failNextWithDetail(kUpload, 0x4321);
    const Record1 user = makeRecord<Record1>("1", "A", 0);
    int detail = kUntouched;
    EXPECT_EQ(vqQEL412InsertMultiUserFingerPrinter(handle(), 8, 8, 1, &user, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x4321);
}

}  // namespace
}  // namespace cynor::gcutest
