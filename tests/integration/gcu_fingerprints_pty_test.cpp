// Fingerprint exports over a pseudo-terminal mapped as a serial port: a serial read delivers at
// most 280 bytes and a Set exchange makes two reads, so replies of more than 560 bytes end in
// 1005 there, while the first form's 293-byte query reply arrives in its two reads.
#include <gtest/gtest.h>

#include "cynor.h"
#include "gcu_fingerprint_records.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using cynor::sim::Family;

using cynor::fptest::makeRecord;
using cynor::fptest::makeTemplate;
using Record1 = CYNORFingerprintUserRecord;
using Record2 = CYNORFingerprintUserRecord2;

// Runs the fingerprint exports over a pseudo-terminal, where the size of a reply decides whether
// it can be read in full. SetUp selects unit 1 and gives the terminal 16-byte id and name fields;
// the uploads must pass the same widths, or the terminal would split the entries in the wrong
// places. Each test uploads a user first and then queries or inspects what was stored.
class GcuFingerprintsPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(terminal_.ready());
        vqSetGcuID(1);
        terminal_.sim().gcu(1).setUserFieldWidths(16, 16);
    }

    Session terminal_{Transport::Pty, Family::Gcu};
};

TEST_F(GcuFingerprintsPty, FirstFormUploadAndQuery) {
    const Record1 user = makeRecord<Record1>("3003", "CARLA", 0x21);
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter(terminal_.handle(), 16, 16, 1, &user, nullptr,
                                                   kTimeoutMs),
              CYNOR_OK);
    const unsigned char key[] = {'3', '0', '0', '3'};
    CYNORFingerprintTemplate first{};
    CYNORFingerprintTemplate second{};
    int size = 0;
    ASSERT_EQ(vqQEL412QueryUserFingerPrinter(terminal_.handle(), 4, key, &first, &second, &size,
                                             nullptr, kTimeoutMs),
              CYNOR_OK);
    // 16 id bytes, 2 user value bytes, 16 name bytes and two templates of 122 bytes with their
    // values make 278. With 15 bytes of framing the reply has 293 bytes and is read as 280 and 13.
    EXPECT_EQ(size, 278);
    EXPECT_EQ(cynor::fptest::bytesOf(first), cynor::fptest::bytesOf(user.First));
    EXPECT_EQ(cynor::fptest::bytesOf(second), cynor::fptest::bytesOf(user.Second));
}

TEST_F(GcuFingerprintsPty, LongRepliesEndWithoutTheirEndByte) {
    const Record2 user = makeRecord<Record2>("4004", "DORA", 0x31);
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter2(terminal_.handle(), 16, 16, 1, &user, nullptr,
                                                    kTimeoutMs),
              CYNOR_OK);
    const unsigned char key[] = {'4', '0', '0', '4'};
    CYNORFingerprintTemplate2 first{};
    CYNORFingerprintTemplate2 second{};
    // Starts at -1 so that the check after the failed query can tell an unwritten size from a
    // written 0.
    int size = -1;
    // 821 bytes: the two reads bring 560 of them.
    EXPECT_EQ(vqQEL412QueryUserFingerPrinter2(terminal_.handle(), 4, key, &first, &second, &size,
                                              nullptr, kTimeoutMs),
              CYNOR_E_NO_END_BYTE);
    EXPECT_EQ(size, -1);
    // 787 bytes.
    EXPECT_EQ(vqQEL412QueryMasterFP(terminal_.handle(), &first, &second, nullptr, kTimeoutMs),
              CYNOR_E_NO_END_BYTE);

    // Short replies still work on the same line afterwards.
    const auto master = makeTemplate<CYNORFingerprintTemplate2>(0x44);
    EXPECT_EQ(vqQEL412UpdateMasterFP(terminal_.handle(), &master, &master, nullptr, kTimeoutMs),
              CYNOR_OK);
    unsigned char info[16] = {};
    int count = 0;
    EXPECT_EQ(vqQEL412GetFPInfo(terminal_.handle(), info, &count, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(count, 16);
}

TEST_F(GcuFingerprintsPty, Terminal527Upload) {
    // Must come before the upload, because the terminal has to expect entries with the other id
    // layout.
    terminal_.sim().gcu(1).setFingerprint527(true);
    const Record2 user = makeRecord<Record2>("1234", "EVA", 0x41);
    ASSERT_EQ(vqQEL412InsertMultiUserFingerPrinter527(terminal_.handle(), 16, 16, 1, &user, nullptr,
                                                      kTimeoutMs),
              CYNOR_OK);
    const auto users = terminal_.sim().gcu(1).fingerprintUsers();
    ASSERT_EQ(users.size(), 1u);
    // The id comes back without the filler that the entry carries behind it.
    EXPECT_EQ(users[0].id, cynor::fptest::textBytes("1234"));
    // A template with its value takes 386 bytes; the 2 value bytes are not counted here.
    EXPECT_EQ(users[0].templateSize(), 384u);
}

}  // namespace
