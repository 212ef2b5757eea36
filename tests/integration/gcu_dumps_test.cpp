// The dump exports against the simulated terminal over loopback TCP and a pseudo-terminal:
// the requests they send, which reply bytes land in the file, and when no file is made.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "gcu_dump_fixture.h"

namespace cynor::gcutest {
namespace {

// Runs the dump exports against the simulated terminal and compares the file on disk with the
// terminal's store. A dump is one start exchange followed by block exchanges until a reply carries
// too little to write, so a store of n blocks costs n + 2 requests. Tests fill a store or script
// one reply by its exchange index, call the export, then check the file, the recorded request
// payloads and the detail value. Received frames and queued faults outlive a call, so loops clear
// them before the next case.
TEST_F(GcuDumps, EachExportAsksForItsStoreAndWritesIt) {
    std::uint8_t first = 0x10;
    for (const DumpKind& kind : kDumpKinds) {
        // The seeds run 0x10, 0x50, 0x90, so the three stores hold different bytes at the same
        // offset. An export that read the wrong store would then fail the file comparison, not
        // just the kind byte check.
        terminal().setStore(kind.store, counting(250, first));
        first = static_cast<std::uint8_t>(first + 0x40);
    }
    terminal().setDumpBlockSize(100);
    for (const DumpKind& kind : kDumpKinds) {
        // Without this the payload count would include the dumps of the kinds before it: 10 at the
        // second kind instead of 5.
        sim().clearReceived();
        const std::string path = folder_.file(std::string(kind.name) + ".bin");
        ASSERT_EQ(dump(kind.run, path), CYNOR_OK) << kind.name;
        EXPECT_EQ(readBytes(path), terminal().store(kind.store)) << kind.name;
        // Start, three blocks (100, 100, 50 bytes), the end block.
        const std::vector<Bytes> payloads = dumpPayloads();
        ASSERT_EQ(payloads.size(), 5u) << kind.name;
        EXPECT_EQ(payloads[0], (Bytes{0x01, kind.kindByte})) << kind.name;
        for (std::size_t i = 1; i < payloads.size(); ++i) {
            EXPECT_EQ(payloads[i], Bytes{0x02}) << kind.name;
        }
    }
    EXPECT_EQ(detail_, kUntouched);
}

TEST_F(GcuDumps, FileHoldsExactlyTheBlocksOfShortAndLongReplies) {
    struct Case {
        std::size_t storeSize;
        std::size_t blockSize;
        std::size_t blocks;
    };
    // The third number follows from the first two: 700 bytes in blocks of 239 go as 239, 239 and
    // 222. The framing around the file bytes is 16 bytes in a short reply (239 + 16 = 255) and 18
    // in a long one (2030 + 18 = 2048).
    const Case cases[] = {
        {0, 512, 0},      // the end block at once: an empty file
        {6, 512, 1},      // the smallest block there is
        {700, 239, 3},    // short replies of 255 bytes
        {1000, 300, 4},   // long replies, the last one short
        {2030, 2030, 1},  // a reply of 2048 bytes, read in two pieces of 1024
    };
    for (const Case& c : cases) {
        sim().clearReceived();
        const Bytes contents = counting(c.storeSize, 0x41);
        terminal().setStore(sim::GcuStore::File, contents);
        terminal().setDumpBlockSize(c.blockSize);
        const std::string path = folder_.file("file-" + std::to_string(c.storeSize) + ".bin");
        ASSERT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_OK) << c.storeSize;
        EXPECT_EQ(readBytes(path), contents) << c.storeSize;
        EXPECT_EQ(dumpPayloads().size(), c.blocks + 2) << c.storeSize;
    }
}

// The count byte includes 3 header bytes that are not file data, so 8 leaves 5 file bytes and ends
// the dump, while 9 leaves 6 and is written. The 12 data bytes sent stay the same in each case,
// which shows that the count decides and not the reply's length.
TEST_F(GcuDumps, ShortBlockCountByteDecides) {
    struct Case {
        std::uint8_t countByte;
        Bytes file;
        std::size_t requests;
    };
    const Bytes data = counting(12, 0xA0);  // reply bytes 10-21
    const Case cases[] = {
        {8, {}, 2},                  // fewer than 6 file bytes: the end, nothing written
        {3, {}, 2},                  // the 3 header bytes alone
        {0, {}, 2},                  // no data at all
        {9, slice(data, 3, 6), 3},   // 6 file bytes, reply bytes 13-18, then the next block
        {12, slice(data, 3, 9), 3},  // 9 file bytes
    };
    for (const Case& c : cases) {
        // Scripting exchange 1 queues a pass-through fault for the start request and then the
        // reply. A leftover from an earlier case would shift that index.
        sim().clearFaults();
        sim().clearReceived();
        replyToDumpExchange(1, shortReply(sim::kGcuDump, 0, c.countByte, data));
        const std::string path = folder_.file("count-" + std::to_string(c.countByte) + ".bin");
        ASSERT_EQ(dump(&vqQEL412DumpEventLog, path), CYNOR_OK) << int{c.countByte};
        EXPECT_EQ(readBytes(path), c.file) << int{c.countByte};
        EXPECT_EQ(dumpPayloads().size(), c.requests) << int{c.countByte};
    }
}

TEST_F(GcuDumps, LongBlockOf300BytesAdds282) {
    // Of the 300 bytes, 12 are header, 3 the block's own header and 3 the CRC and end byte,
    // leaving 282 at offsets 15 to 296. The last byte written is therefore reply[296], with value
    // 296 mod 256 = 40.
    const Bytes reply = longReply(300);
    replyToDumpExchange(1, reply);
    const std::string path = folder_.file("long.bin");
    ASSERT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_OK);
    const auto written = readBytes(path);
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->size(), 282u);
    EXPECT_EQ(*written, slice(reply, 15, 282));
    EXPECT_EQ(written->back(), reply[296]);
}

TEST_F(GcuDumps, StartDataAreNotWrittenAndAnOldFileIsReplaced) {
    const std::string path = folder_.file("replaced.bin");
    writeBytes(path, Bytes(5000, 0xEE));
    terminal().setStore(sim::GcuStore::LegalCards, counting(10));
    ASSERT_EQ(dump(&vqQEL412DumpLegalCard, path), CYNOR_OK);
    EXPECT_EQ(readBytes(path), counting(10));
}

TEST_F(GcuDumps, FailedStartCreatesNoFile) {
    struct Case {
        const char* what;
        Fault fault;
        unsigned timeoutMs;
        int result;
        int detail;
    };
    Fault silent;
    silent.silent = true;
    Fault status1;
    status1.status = 1;
    status1.errorDetail = 0x2468;
    Fault status3;
    status3.status = 3;
    Fault tooShort;
    tooShort.rawReply = Bytes{0x19, 0, 1, 0, 0, 0, 0x14, 0, 0xFF, 0, 0, 0x03};
    const Case cases[] = {
        {"time-out", silent, 50, CYNOR_E_TIMEOUT, kUntouched},
        {"status 1", status1, kTimeoutMs, CYNOR_E_STATUS1_OR_BAD_NAME, 0x2468},
        {"status 3", status3, kTimeoutMs, CYNOR_E_STATUS3, kUntouched},
        {"12-byte reply", tooShort, kTimeoutMs, CYNOR_E_SHORT_REPLY, kUntouched},
    };
    for (const Case& c : cases) {
        sim().clearFaults();
        sim().clearReceived();
        detail_ = kUntouched;
        Fault once = c.fault;
        once.times = 1;
        faultDumpExchange(0, once);
        const std::string path = folder_.file(std::string("start-") + c.what + ".bin");
        EXPECT_EQ(dump(&vqQEL412DumpFile, path, c.timeoutMs), c.result) << c.what;
        EXPECT_FALSE(fileExists(path)) << c.what;
        EXPECT_EQ(dumpPayloads().size(), 1u) << c.what;
        EXPECT_EQ(detail_, c.detail) << c.what;
    }
}

TEST_F(GcuDumps, MissingNameOrChannelIsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(vqQEL412DumpFile(handle(), nullptr, &detail_, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_STREQ(CYNORLastErrorText(), "`fileName` is NULL");
    const std::string path = folder_.file("no-channel.bin");
    EXPECT_EQ(vqQEL412DumpLegalCard(1279, path.c_str(), &detail_, kTimeoutMs), CYNOR_E_BAD_HANDLE);
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(requests().empty());
}

TEST(GcuDumpOverPty, EventLogInLongAndShortBlocks) {
    Session t(Transport::Pty, Family::Gcu);
    ASSERT_TRUE(t.ready());
    // The exports take no unit number, so the unit has to be selected before the dump and must be
    // the one whose store is filled below.
    vqSetGcuID(kUnit);
    auto& terminal = t.sim().gcu(kUnit);
    // Blocks of 512 file bytes: replies of 530 bytes, two serial reads of up to 280 each.
    terminal.setStore(sim::GcuStore::EventLog, counting(1100, 0x20));
    TempFolder folder;
    const std::string path = folder.file("events.bin");
    int detail = kUntouched;
    ASSERT_EQ(vqQEL412DumpEventLog(t.handle(), path.c_str(), &detail, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(readBytes(path), counting(1100, 0x20));
    // Start, 512, 512, 76, the end block.
    EXPECT_EQ(t.frames().size(), 5u);
}

}  // namespace
}  // namespace cynor::gcutest
