// How a dump ends when a block request fails or the file does: a channel failure is reported
// with its code, a terminal's failing status ends the dump like its last block, and a file
// that cannot be created or written gives 1023 with the file and the reason in the last-error
// text. The file keeps the blocks written before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gcu_dump_fixture.h"

namespace cynor::gcutest {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 300;

class GcuDumpFailures : public GcuDumps {
protected:
    void SetUp() override {
        GcuDumps::SetUp();
        terminal().setStore(sim::GcuStore::File, counting(3 * kBlock, 0x30));
        terminal().setDumpBlockSize(kBlock);
    }
    // The file after the first block: exchange 2 (the second block request) is spoiled.
    Bytes firstBlock() { return slice(terminal().store(sim::GcuStore::File), 0, kBlock); }
};

Bytes endingIn(Bytes frame, std::uint8_t last) {
    frame.back() = last;
    return frame;
}

TEST_F(GcuDumpFailures, ChannelFailureOfABlockRequestIsReported) {
    struct Case {
        const char* what;
        Fault fault;
        unsigned timeoutMs;
        int result;
    };
    Fault silent;
    silent.silent = true;
    Fault tooShort;
    tooShort.rawReply = Bytes{0x19, 0, 1, 0, 0, 0, 0x14, 0, 0xFF, 0, 0, 0x03};
    // Two pieces 600 ms apart: the follow-up read takes the second, which does not end in 0x03.
    Fault noEndByte;
    noEndByte.rawReply = endingIn(longReply(400), 0x55);
    noEndByte.pieces = 2;
    noEndByte.pieceDelay = 600ms;
    Fault noEndByteAtAll;
    noEndByteAtAll.dropEndByte = true;
    const Case cases[] = {
        {"time-out", silent, 100, CYNOR_E_TIMEOUT},
        {"reply shorter than 13 bytes", tooShort, kTimeoutMs, CYNOR_E_SHORT_REPLY},
        {"no end byte after the follow-up read", noEndByte, kTimeoutMs, CYNOR_E_NO_END_BYTE},
        {"no end byte, the follow-up read times out", noEndByteAtAll, 100, CYNOR_E_TIMEOUT},
    };
    for (const Case& c : cases) {
        sim().clearFaults();
        sim().clearReceived();
        Fault once = c.fault;
        once.times = 1;
        faultDumpExchange(2, once);
        const std::string path = folder_.file(std::string("cut-") + c.what + ".bin");
        EXPECT_EQ(dump(&vqQEL412DumpFile, path, c.timeoutMs), c.result) << c.what;
        EXPECT_EQ(readBytes(path), firstBlock()) << c.what;
        EXPECT_EQ(dumpPayloads().size(), 3u) << c.what;
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause.find(path + "\" was cut short after 300 bytes"), std::string::npos)
            << cause;
    }
    EXPECT_EQ(detail_, kUntouched);
}

TEST_F(GcuDumpFailures, ClosedConnectionIsReported) {
    Fault closed;
    closed.closeConnection = true;
    closed.times = 1;
    faultDumpExchange(2, closed);
    const std::string path = folder_.file("closed.bin");
    EXPECT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_E_SHORT_REPLY);
    EXPECT_EQ(readBytes(path), firstBlock());
}

TEST_F(GcuDumpFailures, FailingStatusEndsTheDumpWithZero) {
    struct Case {
        std::uint8_t status;
        int detail;
    };
    const Case cases[] = {{1, 0x4321}, {2, kUntouched}, {3, kUntouched}, {4, kUntouched}};
    for (const Case& c : cases) {
        sim().clearFaults();
        sim().clearReceived();
        detail_ = kUntouched;
        Fault fault;
        fault.status = c.status;
        fault.errorDetail = 0x4321;
        fault.times = 1;
        faultDumpExchange(2, fault);
        const std::string path = folder_.file("status-" + std::to_string(c.status) + ".bin");
        EXPECT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_OK) << int{c.status};
        EXPECT_EQ(readBytes(path), firstBlock()) << int{c.status};
        EXPECT_EQ(dumpPayloads().size(), 3u) << int{c.status};
        EXPECT_EQ(detail_, c.detail) << int{c.status};
        EXPECT_STREQ(CYNORLastErrorText(), "");
    }
}

TEST_F(GcuDumpFailures, FileThatCannotBeCreatedGives1023) {
    const std::string path = folder_.file("no-such-folder/dump.bin");
    EXPECT_EQ(dump(&vqQEL412DumpFile, path), CYNOR_E_INPUT_FILE);
    const std::string cause = CYNORLastErrorText();
    EXPECT_NE(cause.find(path), std::string::npos) << cause;
    EXPECT_NE(cause.find("no such file or directory"), std::string::npos) << cause;
    // The start was accepted; no block is asked for.
    EXPECT_EQ(dumpPayloads(), (std::vector<Bytes>{{0x01, 0x02}}));
}

TEST_F(GcuDumpFailures, WriteThatFailsGives1023) {
    EXPECT_EQ(dump(&vqQEL412DumpFile, "/dev/full"), CYNOR_E_INPUT_FILE);
    const std::string cause = CYNORLastErrorText();
    EXPECT_NE(cause.find("/dev/full"), std::string::npos) << cause;
    EXPECT_NE(cause.find("no space left on device"), std::string::npos) << cause;
    // The first block could not be written: no further block is asked for.
    EXPECT_EQ(dumpPayloads().size(), 2u);
}

TEST(GcuDumpFailuresOverPty, SilentTerminalIsReported) {
    Session t(Transport::Pty, Family::Gcu);
    ASSERT_TRUE(t.ready());
    vqSetGcuID(kUnit);
    t.sim().gcu(kUnit).setStore(sim::GcuStore::File, counting(600, 0x30));
    t.sim().gcu(kUnit).setDumpBlockSize(kBlock);
    const sim::FaultMatch dumps{Family::Gcu, std::nullopt, sim::kGcuDump};
    Fault pass;
    pass.times = 2;
    t.sim().addFault(dumps, pass);
    Fault silent;
    silent.silent = true;
    t.sim().addFault(dumps, silent);

    // The same silence answering a lone dump exchange gives the code the dump must report.
    std::vector<unsigned char> reply(2049);
    int length = 0;
    int detail = kUntouched;
    const std::uint8_t next[] = {0x02};
    TempFolder folder;
    const std::string path = folder.file("pty.bin");
    const int result = vqQEL412DumpFile(t.handle(), path.c_str(), &detail, 100);
    const int alone = vqQEL412Dump(t.handle(), next, 1, reply.data(), &length, &detail, 100);
    EXPECT_EQ(alone, CYNOR_E_TIMEOUT);
    EXPECT_EQ(result, alone);
    EXPECT_EQ(readBytes(path), counting(kBlock, 0x30));
}

}  // namespace
}  // namespace cynor::gcutest
