// The terminal commands through the DLL, each family over TCP and over the Wine COM port:
// node-addressed clock, memory, version, maintenance, card list and log pages; GCU-addressed
// clock, parameters, user records, EEPROM, reader setting, SRAM and door; the version, the trace
// callback and the older names of the open and the raw write. The simulated terminals keep what
// is written, so each case writes and reads back.
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/exchanges.h"
#include "support/records.h"

namespace cynor::wintest {
namespace {

using cynor::test::counting;
using cynor::test::userRecord;

constexpr unsigned kTimeoutMs = 1000;

// One set of test parameters: the transport to open and the terminals reached through it.
struct Channel {
    const char* name;
    Transport transport;
    int node;  // each transport talks to terminals of its own
    int gcuId;
};

class Commands : public ::testing::TestWithParam<Channel> {
protected:
    // Opens a fresh channel before each test. A fatal failure here keeps the test body from
    // running with a bad handle. The GCU id is set now because the vq commands take only the
    // handle and no terminal number.
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        ASSERT_EQ(channel_.open(GetParam().transport, Simulator::Clean), CYNOR_OK);
        handle_ = channel_.handle();
        CYNOR_FN(vqSetGcuID)(GetParam().gcuId);
    }

    int handle_ = -1;
    int node() const { return GetParam().node; }

private:
    SimulatorChannel channel_;
};

TEST_P(Commands, NodeClockIsSetAndReadBack) {
    // The date text is year, month, day and one weekday digit: 2026, 12, 22 and 2.
    ASSERT_EQ(CYNOR_FN(qelSetDateTime)(handle_, node(), "202612222", "163005", kTimeoutMs),
              CYNOR_OK);
    // Nine date characters and six time characters, each with one more byte for the terminator.
    char date[10] = {};
    char time[7] = {};
    ASSERT_EQ(CYNOR_FN(qelGetDateTime)(handle_, node(), date, time, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "202612222");
    EXPECT_STREQ(time, "163005");
}

TEST_P(Commands, NodeMemoryIsWrittenAndReadBack) {
    const std::vector<std::uint8_t> data = counting(40, 0x30);
    ASSERT_EQ(CYNOR_FN(qelSetMemoryData)(handle_, node(), data.data(), 0x0120, 40, kTimeoutMs),
              CYNOR_OK);
    std::vector<std::uint8_t> out(254, 0);
    // Starting from -1 shows that the length of 40 was written by the call.
    int outLength = -1;
    ASSERT_EQ(
        CYNOR_FN(qelGetMemoryData)(handle_, node(), out.data(), &outLength, 0x0120, 40, kTimeoutMs),
        CYNOR_OK);
    ASSERT_EQ(outLength, 40);
    EXPECT_EQ(slice(out, 0, 40), data);
}

TEST_P(Commands, NodeVersionMaintenanceAndCards) {
    char version[11] = {};
    // The last argument is 0 where the other calls pass kTimeoutMs, and the command must still
    // succeed.
    EXPECT_EQ(CYNOR_FN(qelGetVersion)(handle_, node(), version, 0), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelDeleteAllLog)(handle_, node(), kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelDeleteAllCard)(handle_, node(), kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelRestartSet)(handle_, node(), kTimeoutMs), CYNOR_OK);

    // A card goes in two forms: raw bytes with a byte count, and a digit text with a digit count,
    // which may be odd. Each form is deleted the way it was added, and only the return codes are
    // checked.
    const unsigned char card[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(CYNOR_FN(qelAddCard)(handle_, node(), card, 4, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelAddZCard)(handle_, node(), "12345", 5, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelDelCard)(handle_, node(), card, 4, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(qelDelZCard)(handle_, node(), "12345", 5, kTimeoutMs), CYNOR_OK);
}

TEST_P(Commands, GcuClockAndParametersAreWrittenAndReadBack) {
    ASSERT_EQ(CYNOR_FN(vqQEL412WriteTime)(handle_, "202612222", "163005", nullptr, kTimeoutMs),
              CYNOR_OK);
    char date[16] = {};
    char time[8] = {};
    ASSERT_EQ(CYNOR_FN(vqQEL412ReadTime)(handle_, date, time, nullptr, kTimeoutMs), CYNOR_OK);
    // The GCU date comes back with a trailing space after the weekday, which the node clock's text
    // does not have, so the buffer needs at least 11 bytes.
    EXPECT_STREQ(date, "202612222 ");
    EXPECT_STREQ(time, "163005");

    const std::vector<std::uint8_t> parameters = counting(10, 0x70);
    ASSERT_EQ(CYNOR_FN(vqQEL412WriteParameter)(handle_, parameters.data(), 10, nullptr, kTimeoutMs),
              CYNOR_OK);
    std::vector<std::uint8_t> block(10, 0);
    int count = 0;
    // This call takes no buffer size, so the block must already have room for the ten parameter
    // bytes.
    ASSERT_EQ(CYNOR_FN(vqQEL412ReadParameter)(handle_, block.data(), &count, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(block, parameters);
}

TEST_P(Commands, GcuTableIsWrittenAndReadBack) {
    // Type 2 is the 128-byte table at offset 256 of the table memory.
    const std::vector<std::uint8_t> table = counting(128, 0x05);
    // The length passed matches the section of the type, 128 bytes for type 2 and 256 for type 3.
    ASSERT_EQ(CYNOR_FN(vqQEL412WriteTable)(handle_, 2, table.data(), 128, nullptr, kTimeoutMs),
              CYNOR_OK);
    std::vector<std::uint8_t> data(266, 0);
    int length = -1;
    ASSERT_EQ(CYNOR_FN(vqQEL412ReadTable)(handle_, 2, data.data(), &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(length, 128);
    EXPECT_EQ(slice(data, 0, 128), table);

    // Type 3 (256 bytes) comes back as a long reply.
    const std::vector<std::uint8_t> large = counting(256, 0x80);
    ASSERT_EQ(CYNOR_FN(vqQEL412WriteTableEx)(handle_, 3, large.data(), 256, nullptr, kTimeoutMs),
              CYNOR_OK);
    // Reset so that the 128 of the first read cannot pass for a result of the second. The data
    // buffer is reused, and the larger table overwrites its first 256 bytes.
    length = -1;
    ASSERT_EQ(CYNOR_FN(vqQEL412ReadTableEx)(handle_, 3, data.data(), &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    ASSERT_EQ(length, 256);
    EXPECT_EQ(slice(data, 0, 256), large);
}

TEST_P(Commands, NodeLogPollingOfAnEmptyLog) {
    // The simulated terminals keep their log between cases, so it is emptied first. An empty log
    // is a success with a count of 0, not an error.
    ASSERT_EQ(CYNOR_FN(qelDeleteAllLog)(handle_, node(), kTimeoutMs), CYNOR_OK);
    CYNORTextLogRecord records[4] = {};
    int count = -1;
    EXPECT_EQ(CYNOR_FN(qelPollingCompress)(handle_, node(), 0x21, records, &count, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(count, 0);
    // Set back to -1, since the 0 from the compressed poll would otherwise hide a call that leaves
    // the count alone.
    count = -1;
    EXPECT_EQ(CYNOR_FN(qelPollingUnCompress)(handle_, node(), 0x21, records, &count, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(count, 0);
}

TEST_P(Commands, GcuUsersAreUploadedQueriedAndDeleted) {
    // Starts from an empty user list, as records from an earlier case could still be there.
    ASSERT_EQ(CYNOR_FN(vqQEL412DeleteAllUserRecord)(handle_, nullptr, kTimeoutMs), CYNOR_OK);
    const CYNORUserInputRecord users[] = {userRecord("1001", 0x11, 0x22, "ALICE"),
                                          userRecord("1002", 0x33, 0x44, "BOB")};
    // The two 8s are the id and name widths, and the 2 is the number of users.
    ASSERT_EQ(CYNOR_FN(vqQEL412InsertMultiUserRecord)(handle_, 8, 8, 2, users, nullptr, kTimeoutMs),
              CYNOR_OK);

    // The key has no terminator, so its length of 4 is passed along. It is shorter than the id
    // field of 8 and still finds the record.
    const unsigned char key[] = {'1', '0', '0', '2'};
    std::vector<std::uint8_t> out(255, 0);
    int outLength = 0;
    ASSERT_EQ(CYNOR_FN(vqQEL412QueryUserRecord)(handle_, 4, key, out.data(), &outLength, nullptr,
                                                kTimeoutMs),
              CYNOR_OK);
    // The entry has the upload's layout: id padded with NULs to 8, two value bytes, name padded
    // with spaces to 8, so 8 + 2 + 8 = 18 bytes.
    const std::vector<std::uint8_t> entry{'1',  '0', '0', '2', 0,   0,   0,   0,   0x33,
                                          0x44, 'B', 'O', 'B', ' ', ' ', ' ', ' ', ' '};
    ASSERT_EQ(outLength, 18);
    EXPECT_EQ(slice(out, 0, 18), entry);

    ASSERT_EQ(CYNOR_FN(vqQEL412DeleteUserRecord)(handle_, 4, key, nullptr, kTimeoutMs), CYNOR_OK);
    // The detail pointer is optional: the other calls here pass nullptr in its place. This one
    // starts at 0 so that a nonzero value must come from the terminal's reply.
    int detail = 0;
    EXPECT_EQ(CYNOR_FN(vqQEL412QueryUserRecord)(handle_, 4, key, out.data(), &outLength, &detail,
                                                kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_NE(detail, 0) << "status 1 carries the terminal's detail";
}

TEST_P(Commands, NodeLogAndCardPagesAndTheFlashErase) {
    // The log is emptied so that both record calls below must report 0 entries, in either compress
    // setting.
    ASSERT_EQ(CYNOR_FN(qelDeleteAllLog)(handle_, node(), kTimeoutMs), CYNOR_OK);
    CYNORTextLogRecord records[4] = {};
    for (const int compress : {0, 1}) {
        int count = -1;
        EXPECT_EQ(
            CYNOR_FN(qelPolling)(handle_, node(), 0x21, records, &count, compress, kTimeoutMs),
            CYNOR_OK);
        EXPECT_EQ(count, 0) << "compress " << compress;
        count = -1;
        EXPECT_EQ(
            CYNOR_FN(qelGetLogRecord)(handle_, node(), 0, records, &count, compress, kTimeoutMs),
            CYNOR_OK);
        EXPECT_EQ(count, 0) << "compress " << compress;
    }
    std::vector<std::uint8_t> page(720, 0);
    int pageLength = -1;
    ASSERT_EQ(CYNOR_FN(qelGetLogData)(handle_, node(), page.data(), &pageLength, 0, 0, kTimeoutMs),
              CYNOR_OK);
    // The raw page is returned at its full length even though the log was just emptied; the length
    // does not tell how many entries are stored.
    EXPECT_EQ(pageLength, 256);

    const unsigned char card[4] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(CYNOR_FN(qelDeleteAllCard)(handle_, node(), kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(CYNOR_FN(qelAddCard)(handle_, node(), card, 4, kTimeoutMs), CYNOR_OK);
    pageLength = -1;
    ASSERT_EQ(CYNOR_FN(qelGetCardData)(handle_, node(), page.data(), &pageLength, 0, 0, kTimeoutMs),
              CYNOR_OK);
    // One card was added, yet the length is that of the page.
    EXPECT_EQ(pageLength, 304);  // a card memory page
    // The erase comes last, after the pages have been read.
    EXPECT_EQ(CYNOR_FN(qelEraseFlash)(handle_, node(), kTimeoutMs), CYNOR_OK);
}

TEST_P(Commands, GcuInitialInformationEepromReaderSramAndDoor) {
    EXPECT_EQ(CYNOR_FN(vqQEL412Initial)(handle_, 0x1FF, nullptr, kTimeoutMs), CYNOR_OK);
    std::vector<std::uint8_t> info(255, 0);
    // Starts at -1, so the check for 0 or more fails if the call leaves it unset.
    int dataCount = -1;
    EXPECT_EQ(CYNOR_FN(vqQEL412GetInfo)(handle_, info.data(), &dataCount, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_GE(dataCount, 0);

    // EEPROM write: address, then the bytes; read: address, count.
    std::vector<std::uint8_t> write{0x00, 0x10};
    const std::vector<std::uint8_t> stored = counting(8, 0x41);
    write.insert(write.end(), stored.begin(), stored.end());
    // The length counts the two address bytes as well: 2 + 8 = 10.
    ASSERT_EQ(CYNOR_FN(vqQEL412SetEEPROM)(handle_, write.data(), static_cast<int>(write.size()),
                                          nullptr, kTimeoutMs),
              CYNOR_OK);
    // The same address as in the write, high byte first as both are spelled here, followed by the
    // number of bytes wanted.
    const unsigned char read[] = {0x00, 0x10, 8};
    std::vector<std::uint8_t> out(255, 0);
    int outLength = -1;
    ASSERT_EQ(
        CYNOR_FN(vqQEL412ReadEEPROM)(handle_, read, 3, out.data(), &outLength, nullptr, kTimeoutMs),
        CYNOR_OK);
    ASSERT_EQ(outLength, 8);
    EXPECT_EQ(slice(out, 0, 8), stored);

    const std::vector<std::uint8_t> setting = counting(16, 0x61);
    // The setting, the SRAM write and the door command are judged by their return codes alone;
    // nothing is read back.
    EXPECT_EQ(CYNOR_FN(vqQEL412SetMifareReader)(handle_, setting.data(), 16, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(vqQEL412WriteSRAM)(handle_, 0x100, setting.data(), 16, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(CYNOR_FN(vqQEL412RemoteOpen)(handle_, 0, nullptr, kTimeoutMs), CYNOR_OK);
}

// The trace callback is called through the 32-bit calling convention the header declares.
std::size_t tracedPieces = 0;
// Counts the pieces that arrive with the registered context and a positive length. Arguments
// passed by the wrong convention would be shifted, so the context would not match and the count
// would stay too low.
void CYNOR_CALL countPiece(void* context, int, int, const unsigned char*, int length,
                           unsigned long long) {
    if (context == &tracedPieces && length > 0) ++tracedPieces;
}

TEST_P(Commands, VersionTraceAndRawWrite) {
    EXPECT_STREQ(CYNOR_FN(CYNORVersion)(), CYNOR_VERSION_STRING);

    // The counter is shared by the runs over both transports, so it is cleared before the callback
    // is set.
    tracedPieces = 0;
    ASSERT_EQ(CYNOR_FN(CYNORSetTraceCallback)(countPiece, &tracedPieces), CYNOR_OK);
    char version[11] = {};
    EXPECT_EQ(CYNOR_FN(qelGetVersion)(handle_, node(), version, 0), CYNOR_OK);
    // Passing nullptr removes the callback. The count is then saved, and the same version command
    // runs again to show that it no longer grows.
    ASSERT_EQ(CYNOR_FN(CYNORSetTraceCallback)(nullptr, nullptr), CYNOR_OK);
    const std::size_t traced = tracedPieces;
    EXPECT_GE(traced, 4u) << "two requests and their replies";
    EXPECT_EQ(CYNOR_FN(qelGetVersion)(handle_, node(), version, 0), CYNOR_OK);
    EXPECT_EQ(tracedPieces, traced) << "nothing after the callback is removed";

    // A stray byte that no terminal answers.
    const unsigned char stray = 0x00;
    // The raw write reports the number of bytes sent through this pointer; no reply is awaited, as
    // none will come.
    int written = -1;
    EXPECT_EQ(CYNOR_FN(qelWriteData)(handle_, &stray, 1, &written, 0), CYNOR_OK);
    EXPECT_EQ(written, 1);
}

TEST_P(Commands, TheOlderOpenNameOpensTcpChannels) {
    // The return makes the test pass without checking anything on the COM run, since this name
    // opens TCP channels.
    if (GetParam().transport != Transport::Tcp) return;  // the COM port is this test's own
    int second = -1;
    ASSERT_EQ(CYNOR_FN(vqOpenChannel)(&second, "127.0.0.1", simulatorPort()), CYNOR_OK);
    // The fixture's channel is still open, so the second one must get a handle of its own. It is
    // closed here because the fixture knows only the first.
    EXPECT_NE(second, handle_);
    EXPECT_EQ(CYNOR_FN(CYNORCloseChannel)(second), CYNOR_OK);
}

// Runs each test above twice, once per transport. The names must be unique and made of letters,
// digits or underscores, as they become part of the test names, such as the ending "/Tcp".
INSTANTIATE_TEST_SUITE_P(Channels, Commands,
                         ::testing::Values(Channel{"Tcp", Transport::Tcp, 1, 1},
                                           Channel{"Com", Transport::Com, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cynor::wintest
