// Event polling and fingerprint templates through the DLL under Wine: every one of the eleven
// exports over TCP (and the host's own poll decoded by CYNORDecodeEvents), and over the Wine COM
// port an event poll of each model and a fingerprint upload. The simulator's terminals are prepared
// over the wire with its control command (0x70: queue an event, choose the model), so each test
// uses unit addresses of its own.
#include <cstring>
#include <string>
#include <vector>

#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

// The tests prepare a simulated terminal over the wire, call the DLL's event or fingerprint
// exports, and check what comes back. Event tests choose a model, queue two events and poll them;
// fingerprint tests upload generated templates and query them back for a byte comparison. The TCP
// and COM fixtures share the same helpers, which take a handle but no unit, so vqSetGcuID has to
// select the unit before a helper or export is used.
constexpr unsigned kTimeoutMs = 1000;
constexpr int kBaudRate = 9600;

// The simulator's control command and its two sub-commands.
constexpr int kControlCommand = 0x70;
constexpr std::uint8_t kQueueEvent = 0x01;
constexpr std::uint8_t kChooseModel = 0x02;

// 5 September 2006, 17:41:15, packed as terminals store it.
constexpr std::uint32_t kTimestamp = 0x1A4B1A4F;

// Unit addresses: above 255, a polling frame is taken as GCU-addressed on any endpoint of the
// simulator, also on the clean one whose polling frames are node-addressed otherwise.
constexpr int kTcpUnit412 = 0x0301;
constexpr int kTcpUnit437 = 0x0302;
constexpr int kTcpFingerprintUnit = 0x0310;
constexpr int kComUnit412 = 0x0109;
constexpr int kComUnit437 = 0x0209;
constexpr int kComFingerprintUnit = 0x0210;

// With no port named, this returns -1 without calling the DLL, so the handle keeps its initial
// value and TearDown closes nothing.
int openCom(int& handle) {
    const std::string port = simulatorComPort();
    return port.empty() ? -1 : CYNOR_FN(CYNOROpenChannel)(&handle, port.c_str(), kBaudRate);
}

void control(int handle, const std::vector<std::uint8_t>& payload) {
    // Starts at -1 so that a transaction that never fills it in fails the assertion below.
    int result = -1;
    gcuSet(handle, kControlCommand, payload, result);
    ASSERT_EQ(result, CYNOR_OK) << "the simulator's control command";
}

void chooseModel(int handle, int model) {
    // The model follows the sub-command low byte first: 412 is 0x019C and goes out as 02 9C 01,
    // 437 is 0x01B5 and goes out as 02 B5 01.
    control(handle, {kChooseModel, static_cast<std::uint8_t>(model & 0xFF),
                     static_cast<std::uint8_t>(model >> 8)});
}

void queueEvent(int handle, std::uint8_t status, std::uint8_t codeA, std::uint8_t codeB,
                const std::string& text) {
    // The payload is the sub-command, the timestamp low byte first, the status, two codes, then
    // the text without a terminator. The first event queued below is 01, 4F 1A 4B 1A, A7, 05, 0C
    // and eight characters, 16 bytes in all.
    std::vector<std::uint8_t> payload{kQueueEvent};
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(kTimestamp >> (8 * i)));
    payload.insert(payload.end(), {status, codeA, codeB});
    payload.insert(payload.end(), text.begin(), text.end());
    control(handle, payload);
}

// Two events queued on a terminal of the model, polled with the model's export.
void pollBothEvents(int handle, int model) {
    ASSERT_NO_FATAL_FAILURE(chooseModel(handle, model));
    ASSERT_NO_FATAL_FAILURE(queueEvent(handle, 0xA7, 5, 12, "10000001"));
    ASSERT_NO_FATAL_FAILURE(queueEvent(handle, 0x0E, 9, 7, "20000002"));
    auto poll = model == 412 ? CYNOR_FN(vqQEL412PollingData) : CYNOR_FN(vqQEL437PollingData);
    std::vector<CYNOREventRecord> records(255);
    std::memset(records.data(), '#', records.size() * sizeof(CYNOREventRecord));
    int count = -1;
    int detail = -7;
    ASSERT_EQ(poll(handle, 0x01, records.data(), &count, &detail, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(detail, -7);
    EXPECT_STREQ(records[0].Date, "20060905");
    EXPECT_STREQ(records[0].Time, "174115");
    EXPECT_EQ(records[0].Reserved1, '#');
    EXPECT_STREQ(records[0].Text, "10000001");
    EXPECT_STREQ(records[1].Text, "20000002");
    EXPECT_EQ(records[0].FlagBit, 1);
    EXPECT_EQ(records[0].FlagLow, 3);
    if (model == 412) {
        EXPECT_EQ(records[0].FlagHigh, 10);
        EXPECT_EQ(records[0].CodeA, 5);
        EXPECT_EQ(records[0].CodeB, 12);
    } else {
        // QEL437 reads bit 3 alone for FlagHigh, and whole bytes for the codes.
        EXPECT_EQ(records[1].FlagBit, 0);
        EXPECT_EQ(records[1].FlagLow, 3);
        EXPECT_EQ(records[1].FlagHigh, 1);
        EXPECT_EQ(records[1].CodeA, 9);
        EXPECT_EQ(records[1].CodeB, 7);
    }
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&records[2])[0], '#');
    // The terminal reports each event once.
    count = -1;
    ASSERT_EQ(poll(handle, 0x01, records.data(), &count, &detail, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(count, 0);

    // An event the host polls itself and decodes: the reply fits the model's layout.
    ASSERT_NO_FATAL_FAILURE(queueEvent(handle, 0xA7, 5, 12, "30000003"));
    std::vector<unsigned char> reply(CYNOR_EVENT_REPLY_SIZE);
    int length = CYNOR_EVENT_REPLY_CAPACITY;
    ASSERT_EQ(
        CYNOR_FN(vqQEL412PollingCommand)(handle, 0x01, reply.data(), &length, &detail, kTimeoutMs),
        CYNOR_OK);
    const auto decode = CYNOR_FN(CYNORDecodeEvents);
    int fits = -1;
    ASSERT_EQ(decode(reply.data(), length, model, records.data(), &count, &fits), CYNOR_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fits, 1);
    EXPECT_STREQ(records[0].Text, "30000003");
    EXPECT_EQ(decode(reply.data(), length, 411, records.data(), &count, &fits),
              CYNOR_E_STATUS1_OR_BAD_NAME);
}

template <typename Template>
void fillTemplate(Template& t, std::uint8_t seed) {
    // The bytes count up from the seed and wrap after 0xFF. Templates with different seeds differ
    // at every position, so a swapped pair cannot compare equal.
    for (std::size_t i = 0; i < sizeof t.Data; ++i) t.Data[i] = static_cast<std::uint8_t>(seed + i);
    t.Value[0] = seed;
    t.Value[1] = static_cast<std::uint8_t>(~seed);
}

// The record starts zeroed, and the id and name are copied with their terminators. Nothing checks
// their length here, so both must fit the arrays of the record type. The second template's seed is
// 0x40 higher: seed 0x10 gives 0x10 and 0x50.
template <typename Record>
Record fingerprintUser(const char* id, const char* name, std::uint8_t seed) {
    Record r{};
    std::memcpy(r.Id, id, std::strlen(id) + 1);
    std::memcpy(r.Name, name, std::strlen(name) + 1);
    r.UserValue[0] = seed;
    fillTemplate(r.First, seed);
    fillTemplate(r.Second, static_cast<std::uint8_t>(seed + 0x40));
    return r;
}

// Compares whole objects, including fields that no test sets, so both sides should start
// value-initialised as they do here.
template <typename T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class EventsFingerprintsTcp : public ::testing::Test {
protected:
    // CYNOR_FN records only a non-fatal failure for a missing export and still returns null, so
    // the library is checked before any export is called.
    void SetUp() override { ASSERT_NE(library(), nullptr); }
    void TearDown() override {
        if (handle_ > 0) CYNOR_FN(CYNORCloseChannel)(handle_);
    }
    int handle_ = -1;
};

TEST_F(EventsFingerprintsTcp, EventPollsOfBothModels) {
    // Without the polling port this test is skipped, while the fingerprint tests fail when their
    // port is not set.
    if (gcuPollingPort() == 0) GTEST_SKIP() << "CYNOR_SIM_GCU_PORT is not set";
    ASSERT_EQ(openTcp(gcuPollingPort(), handle_), CYNOR_OK);
    CYNOR_FN(vqSetGcuID)(kTcpUnit412);
    pollBothEvents(handle_, 412);
    CYNOR_FN(vqSetGcuID)(kTcpUnit437);
    pollBothEvents(handle_, 437);
}

TEST_F(EventsFingerprintsTcp, UploadsAndUserQueries) {
    ASSERT_NE(simulatorPort(), 0) << "CYNOR_SIM_PORT is not set";
    ASSERT_EQ(openTcp(simulatorPort(), handle_), CYNOR_OK);
    CYNOR_FN(vqSetGcuID)(kTcpFingerprintUnit);
    // The simulated terminal reads 8-byte id and name fields.
    const auto small = fingerprintUser<CYNORFingerprintUserRecord>("1001", "ALICE", 0x10);
    ASSERT_EQ(CYNOR_FN(vqQEL412InsertMultiUserFingerPrinter)(handle_, 8, 8, 1, &small, nullptr,
                                                             kTimeoutMs),
              CYNOR_OK);
    const auto large = fingerprintUser<CYNORFingerprintUserRecord2>("2002", "BOB", 0x20);
    ASSERT_EQ(CYNOR_FN(vqQEL412InsertMultiUserFingerPrinter2)(handle_, 8, 8, 1, &large, nullptr,
                                                              kTimeoutMs),
              CYNOR_OK);
    const auto area = fingerprintUser<CYNORFingerprintUserRecord2>("3003", "CY", 0x30);
    ASSERT_EQ(CYNOR_FN(vqQEL412InsertMultiUserFingerPrinter527)(handle_, 8, 8, 1, &area, nullptr,
                                                                kTimeoutMs),
              CYNOR_OK);
    // An id over its field is refused before anything is sent.
    const auto tooLong = fingerprintUser<CYNORFingerprintUserRecord>("123456789", "X", 0);
    // The id has nine characters against a field width of 8, one too many for the terminal,
    // although the record itself holds it.
    EXPECT_EQ(CYNOR_FN(vqQEL412InsertMultiUserFingerPrinter)(handle_, 8, 8, 1, &tooLong, nullptr,
                                                             kTimeoutMs),
              CYNOR_E_USER_ID_TOO_LONG);

    // The key has no terminator; its length is passed separately as 4.
    const unsigned char key1[] = {'1', '0', '0', '1'};
    CYNORFingerprintTemplate first{};
    CYNORFingerprintTemplate second{};
    int size = 0;
    ASSERT_EQ(CYNOR_FN(vqQEL412QueryUserFingerPrinter)(handle_, 4, key1, &first, &second, &size,
                                                       nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(size, 278);
    EXPECT_TRUE(sameBytes(first, small.First));
    EXPECT_TRUE(sameBytes(second, small.Second));

    // Both records have the larger type and were uploaded through different exports, yet the same
    // query must return either of them unchanged.
    for (const auto* user : {&large, &area}) {
        CYNORFingerprintTemplate2 first2{};
        CYNORFingerprintTemplate2 second2{};
        // Cleared on each pass so that the second user cannot pass on the first one's size.
        size = 0;
        ASSERT_EQ(CYNOR_FN(vqQEL412QueryUserFingerPrinter2)(
                      handle_, 4, reinterpret_cast<const unsigned char*>(user->Id), &first2,
                      &second2, &size, nullptr, kTimeoutMs),
                  CYNOR_OK)
            << user->Id;
        EXPECT_EQ(size, 806);
        EXPECT_TRUE(sameBytes(first2, user->First)) << user->Id;
        EXPECT_TRUE(sameBytes(second2, user->Second)) << user->Id;
    }
}

TEST_F(EventsFingerprintsTcp, MasterFingerprintInformationAndModule) {
    ASSERT_NE(simulatorPort(), 0) << "CYNOR_SIM_PORT is not set";
    ASSERT_EQ(openTcp(simulatorPort(), handle_), CYNOR_OK);
    CYNOR_FN(vqSetGcuID)(kTcpFingerprintUnit);
    CYNORFingerprintTemplate2 master1{};
    CYNORFingerprintTemplate2 master2{};
    // Adjacent seeds still differ in every data byte, so exchanged master templates would be
    // noticed.
    fillTemplate(master1, 0x51);
    fillTemplate(master2, 0x52);
    ASSERT_EQ(CYNOR_FN(vqQEL412UpdateMasterFP)(handle_, &master1, &master2, nullptr, kTimeoutMs),
              CYNOR_OK);
    CYNORFingerprintTemplate2 got1{};
    CYNORFingerprintTemplate2 got2{};
    ASSERT_EQ(CYNOR_FN(vqQEL412QueryMasterFP)(handle_, &got1, &got2, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_TRUE(sameBytes(got1, master1));
    EXPECT_TRUE(sameBytes(got2, master2));

    // One byte longer than the 16 expected, so that the last byte shows a write past the end.
    unsigned char info[17];
    std::memset(info, '#', sizeof info);
    int count = -1;
    ASSERT_EQ(CYNOR_FN(vqQEL412GetFPInfo)(handle_, info, &count, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(std::memcmp(info, "CYNOR FP SIM", 12), 0);
    EXPECT_EQ(info[16], '#');

    // Module commands of the simulator: 02 echoes what follows it, 00 answers no data.
    const unsigned char echo[] = {0x02, 0xC1, 0xC2};
    unsigned char reply[256];
    std::memset(reply, '#', sizeof reply);
    int length = -1;
    // Three bytes go out and two come back: the reply leaves out the leading 02, and the byte
    // after it must keep its fill.
    ASSERT_EQ(CYNOR_FN(vqQEL412FPCMD)(handle_, echo, 3, reply, &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(reply[0], 0xC1);
    EXPECT_EQ(reply[1], 0xC2);
    EXPECT_EQ(reply[2], '#');
    const unsigned char ready[] = {0x00};
    // The previous call left 2 here; after the reset, the 0 expected below can only come from this
    // answer.
    length = -1;
    ASSERT_EQ(CYNOR_FN(vqQEL412FPCMD)(handle_, ready, 1, reply, &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(length, 0);
}

class EventsFingerprintsCom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        // All tests of this fixture use the one COM port, so it is opened here, and an unset port
        // name is a failure rather than a skip.
        ASSERT_EQ(openCom(handle_), CYNOR_OK) << "CYNOR_SIM_COM: " << simulatorComPort();
    }
    void TearDown() override {
        if (handle_ > 0) CYNOR_FN(CYNORCloseChannel)(handle_);
    }
    int handle_ = -1;
};

TEST_F(EventsFingerprintsCom, EventPollsOfBothModels) {
    CYNOR_FN(vqSetGcuID)(kComUnit412);
    pollBothEvents(handle_, 412);
    CYNOR_FN(vqSetGcuID)(kComUnit437);
    pollBothEvents(handle_, 437);
}

TEST_F(EventsFingerprintsCom, FingerprintUploadAndQuery) {
    CYNOR_FN(vqSetGcuID)(kComFingerprintUnit);
    const auto user = fingerprintUser<CYNORFingerprintUserRecord>("77", "EVE", 0x70);
    ASSERT_EQ(CYNOR_FN(vqQEL412InsertMultiUserFingerPrinter)(handle_, 8, 8, 1, &user, nullptr,
                                                             kTimeoutMs),
              CYNOR_OK);
    // The 293-byte reply arrives in the two reads a serial line allows.
    const unsigned char key[] = {'7', '7'};
    CYNORFingerprintTemplate first{};
    CYNORFingerprintTemplate second{};
    int size = 0;
    // The key length is that of the id, 2 characters, not the 8-byte field width used for the
    // upload.
    ASSERT_EQ(CYNOR_FN(vqQEL412QueryUserFingerPrinter)(handle_, 2, key, &first, &second, &size,
                                                       nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(size, 278);
    EXPECT_TRUE(sameBytes(first, user.First));
    EXPECT_TRUE(sameBytes(second, user.Second));
}

}  // namespace
}  // namespace cynor::wintest
