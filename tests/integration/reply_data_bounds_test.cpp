// Replies whose count or length field names more data than the frame carries: every export that
// copies by such a count reports only the data that arrived, up to the reply's CRC, and never
// hands out the CRC, the end byte or a buffer's zero fill. Against the simulated terminals over
// loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "cynor.h"
#include "gcu_dump_fixture.h"
#include "support/frame_bytes.h"
#include "support/records.h"
#include "support/session.h"

namespace cynor::test {
namespace {

constexpr std::uint8_t kMark = 0xA7;
constexpr int kUntouchedLength = -7;

// A node reply whose length byte claims 255 data-area bytes but that carries dataArea.
Bytes nodeReplyClaiming255(const Bytes& dataArea) {
    return shortReply(sim::kNodeRead, 0, 0xFF, dataArea);
}

// A short GCU reply whose byte 9 claims count data bytes but that carries data.
Bytes gcuReplyClaiming(std::uint8_t count, const Bytes& data) {
    return shortReply(sim::kGcuSet, 0, count, data);
}

bool allAre(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t value) {
    return std::all_of(from, to, [&](std::uint8_t b) { return b == value; });
}

// ---- Node-addressed --------------------------------------------------------------------------

TEST_F(NodeExports, MemoryReadReportsOnlyTheDataThatArrived) {
    constexpr std::uint8_t kMemory = 11;
    scriptReply(kMemory, nodeReplyClaiming255({kMemory, 0xD1, 0xD2, 0xD3}), sim::kNodeRead);
    std::array<std::uint8_t, 300> out;
    out.fill(kMark);
    int length = kUntouchedLength;
    ASSERT_EQ(qelGetMemoryData(handle(), kNode, out.data(), &length, 0x10, 200, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0xD1, 0xD2, 0xD3}));
    EXPECT_TRUE(allAre(out.data() + 3, out.data() + out.size(), kMark));
}

// Card memory and log data carry no count of their own: their bytes are those between the
// reply's 13 leading bytes and its CRC.
TEST_F(NodeExports, CardAndLogDataStopAtTheCrc) {
    struct Case {
        const char* name;
        std::uint8_t command;
        int (*read)(int, int, unsigned char*, int*, int, int, unsigned int);
        std::size_t size;
    };
    const Case cases[] = {{"card memory", 15, &qelGetCardData, 304},
                          {"log data", 16, &qelGetLogData, 704}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptReply(c.command, nodeReplyClaiming255({c.command, 0x00, 0x00, 0xE1, 0xE2}));
        std::vector<std::uint8_t> out(c.size + 16, kMark);
        int length = kUntouchedLength;
        ASSERT_EQ(c.read(handle(), kNode, out.data(), &length, 0, 0, kTimeoutMs), CYNOR_OK);
        EXPECT_EQ(length, 2);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{0xE1, 0xE2}));
        EXPECT_TRUE(allAre(out.data() + 2, out.data() + out.size(), kMark));
    }
}

// A polling reply whose count announces 9 entries and whose length byte 255, carrying one whole
// entry and the start of a second: one record.
TEST_F(NodeExports, PollingDecodesOnlyTheEntriesThatArrived) {
    const Bytes whole = logEntry(0x35, kMarch15, {0x12, 0x34, 0x5F});
    const Bytes cut = logEntry(0xF5, kMarch15, Bytes(15, 0x77));
    Bytes dataArea{9};
    dataArea.insert(dataArea.end(), whole.begin(), whole.end());
    dataArea.insert(dataArea.end(), cut.begin(), cut.begin() + 8);
    scriptReply(0x21, shortReply(sim::kNodePolling, 0, 0xFF, dataArea));
    std::array<CYNORTextLogRecord, 255> records;
    std::memset(records.data(), 0xEE, sizeof records);
    int count = -1;
    ASSERT_EQ(qelPollingCompress(handle(), kNode, 0x21, records.data(), &count, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(records[0].Card, "12345");
    const auto* second = reinterpret_cast<const std::uint8_t*>(&records[1]);
    EXPECT_TRUE(allAre(second, second + sizeof(CYNORTextLogRecord), 0xEE));
}

// The last stored entry declares 15 card bytes; the read carries 9 of them. Compressed: 12-byte
// entries, so the card reaches past the entry, and past the bytes that arrived.
TEST_F(NodeExports, StoredLogCardsStopAtTheBytesThatArrived) {
    Bytes log = logEntry(0x20, kMarch15, {0x11, 0x22});
    log.resize(12, 0x00);
    const Bytes last = logEntry(0xF0, kMarch15, Bytes(15, 0x99));
    log.insert(log.end(), last.begin(), last.begin() + 5 + 9);
    Bytes dataArea{16, 0x00, 0x00};
    dataArea.insert(dataArea.end(), log.begin(), log.end());
    scriptReply(16, shortReply(sim::kNodeWrite, 0, dataArea));
    std::array<CYNORTextLogRecord, 59> records{};
    int count = -1;
    ASSERT_EQ(qelGetLogRecord(handle(), kNode, 0, records.data(), &count, 1, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(records[0].Card, "1122");
    // 12 + 14 = 26 log bytes: the second entry's card has its 9 bytes, as 18 digits.
    EXPECT_EQ(std::string(records[1].Card, 18), std::string(18, '9'));
    EXPECT_EQ(records[1].Card[18], '\0');
}

// ---- GCU-addressed ---------------------------------------------------------------------------

TEST_F(GcuExports, ShortDataCopiesStopAtTheCrc) {
    struct Case {
        const char* name;
        std::uint8_t command;
    };
    const Case cases[] = {{"EEPROM", 14}, {"user query", 7}, {"fingerprint module", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptReply(c.command, gcuReplyClaiming(255, {0xC1, 0xC2, 0xC3, 0xC4}));
        std::array<std::uint8_t, 300> out;
        out.fill(kMark);
        int length = kUntouchedLength;
        const std::uint8_t request[] = {0x01};
        int result = -1;
        if (c.command == 14) {
            result =
                vqQEL412ReadEEPROM(handle(), request, 1, out.data(), &length, nullptr, kTimeoutMs);
        } else if (c.command == 7) {
            result = vqQEL412QueryUserRecord(handle(), 1, request, out.data(), &length, nullptr,
                                             kTimeoutMs);
        } else {
            result = vqQEL412FPCMD(handle(), request, 1, out.data(), &length, nullptr, kTimeoutMs);
        }
        ASSERT_EQ(result, CYNOR_OK);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xC1, 0xC2, 0xC3, 0xC4}));
        EXPECT_TRUE(allAre(out.data() + 4, out.data() + out.size(), kMark));
    }
}

TEST_F(GcuExports, TableReadsStopAtTheCrc) {
    for (auto read : {&vqQEL412ReadTable, &vqQEL412ReadTableEx}) {
        scriptReply(10, gcuReplyClaiming(200, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}));
        std::array<std::uint8_t, 300> out;
        out.fill(kMark);
        int length = kUntouchedLength;
        ASSERT_EQ(read(handle(), 1, out.data(), &length, nullptr, kTimeoutMs), CYNOR_OK);
        EXPECT_EQ(length, 6);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}));
        EXPECT_TRUE(allAre(out.data() + 6, out.data() + out.size(), kMark));
    }
}

TEST_F(GcuExports, BlockCountsAreCutAtTheDataThatArrived) {
    const std::array<std::uint8_t, 3> commands = {1, 4, 34};
    for (const std::uint8_t command : commands) {
        SCOPED_TRACE(int{command});
        scriptReply(command, gcuReplyClaiming(99, {0xA1, 0xA2}));
        std::array<std::uint8_t, 17> block;
        block.fill(kMark);
        int count = -1;
        int result = -1;
        if (command == 1) {
            result = vqQEL412ReadParameter(handle(), block.data(), &count, nullptr, kTimeoutMs);
        } else if (command == 4) {
            result = vqQEL412GetInfo(handle(), block.data(), &count, nullptr, kTimeoutMs);
        } else {
            result = vqQEL412GetFPInfo(handle(), block.data(), &count, nullptr, kTimeoutMs);
        }
        ASSERT_EQ(result, CYNOR_OK);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(block[0], 0xA1);
        EXPECT_EQ(block[1], 0xA2);
        const std::size_t size = command == 1 ? 10 : 16;
        EXPECT_TRUE(allAre(block.data() + 2, block.data() + size, 0x00));
        EXPECT_TRUE(allAre(block.data() + size, block.data() + block.size(), kMark));
    }
}

// A reply carrying the first 100 bytes of the master templates: the rest of both is 0, never
// the CRC or the end byte.
TEST_F(GcuExports, TemplateBytesBeyondTheDataAreZero) {
    Bytes frame{0x19, 0x00, kUnit, 0x00, 0x00, 0x00, sim::kGcuSet, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < 100; ++i) frame.push_back(0x5A);
    appendTrailer(frame);
    scriptReply(35, frame);
    CYNORFingerprintTemplate2 first;
    CYNORFingerprintTemplate2 second;
    std::memset(&first, kMark, sizeof first);
    std::memset(&second, kMark, sizeof second);
    ASSERT_EQ(vqQEL412QueryMasterFP(handle(), &first, &second, nullptr, kTimeoutMs), CYNOR_OK);
    const auto* a = reinterpret_cast<const std::uint8_t*>(&first);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&second);
    EXPECT_TRUE(allAre(a, a + 100, 0x5A));
    EXPECT_TRUE(allAre(a + 100, a + sizeof first, 0x00));
    EXPECT_TRUE(allAre(b, b + sizeof second, 0x00));

    // The user query: the templates stand 34 bytes into the record, from reply byte 46.
    frame.resize(12);
    for (std::size_t i = 0; i < 60; ++i) frame.push_back(static_cast<std::uint8_t>(0x80 + i));
    appendTrailer(frame);
    scriptReply(32, frame);
    CYNORFingerprintTemplate small1;
    CYNORFingerprintTemplate small2;
    std::memset(&small1, kMark, sizeof small1);
    std::memset(&small2, kMark, sizeof small2);
    const unsigned char key[] = {'1'};
    int recordSize = -1;
    ASSERT_EQ(vqQEL412QueryUserFingerPrinter(handle(), 1, key, &small1, &small2, &recordSize,
                                             nullptr, kTimeoutMs),
              CYNOR_OK);
    const auto* t = reinterpret_cast<const std::uint8_t*>(&small1);
    for (std::size_t i = 0; i < 26; ++i) {
        ASSERT_EQ(t[i], 0x80 + 34 + i) << i;
    }
    EXPECT_TRUE(allAre(t + 26, t + sizeof small1, 0x00));
    const auto* u = reinterpret_cast<const std::uint8_t*>(&small2);
    EXPECT_TRUE(allAre(u, u + sizeof small2, 0x00));
}

}  // namespace
}  // namespace cynor::test

namespace cynor::gcutest {
namespace {

// A short block whose byte 9 claims 200 data bytes and that carries its 3 header bytes and 4 file
// bytes: the file holds those 4.
TEST_F(GcuDumps, ShortBlockFileBytesStopAtTheCrc) {
    replyToDumpExchange(
        1, shortReply(sim::kGcuDump, 0, 200, {0x00, 0x01, 0x02, 0xF1, 0xF2, 0xF3, 0xF4}));
    const std::string path = folder_.file("cut.bin");
    ASSERT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_OK);
    EXPECT_EQ(readBytes(path), (Bytes{0xF1, 0xF2, 0xF3, 0xF4}));
}

}  // namespace
}  // namespace cynor::gcutest
