// The dump to a host's callback against the simulated terminal: the callback sees the start and
// then exactly the bytes the file dumps write, may stop the dump after any block, and learns of
// every failing block request by the result, after the blocks before it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gcu_dump_fixture.h"
#include "support/faults.h"

namespace cynor::gcutest {
namespace {

// What a callback saw: every call's length and the bytes, and when it stops.
struct Received {
    std::vector<int> lengths;
    Bytes bytes;
    bool startSawNull = false;
    int stopAtCall = -1;  // the call (from 0) that returns 0
    bool throwAtCall = false;
};

int CYNOR_CALL receive(void* context, const unsigned char* bytes, int length) {
    auto& seen = *static_cast<Received*>(context);
    const int call = static_cast<int>(seen.lengths.size());
    seen.lengths.push_back(length);
    if (call == 0) seen.startSawNull = bytes == nullptr;
    if (length > 0) seen.bytes.insert(seen.bytes.end(), bytes, bytes + length);
    if (seen.throwAtCall && call == seen.stopAtCall) throw std::runtime_error("host failure");
    return call == seen.stopAtCall ? 0 : 1;
}

constexpr std::size_t kBlock = 100;

class GcuDumpToHost : public GcuDumps {
protected:
    void SetUp() override {
        GcuDumps::SetUp();
        terminal().setStore(sim::GcuStore::File, store_);
        terminal().setDumpBlockSize(kBlock);
    }
    int dumpToHost(Received& seen, int kind = CYNOR_DUMP_FILE, unsigned timeoutMs = kTimeoutMs) {
        return CYNORDumpStore(handle(), kind, &receive, &seen, &detail_, timeoutMs);
    }

    const Bytes store_ = counting(350, 0x40);
};

TEST_F(GcuDumpToHost, EachStoreArrivesAsTheFileDumpWritesIt) {
    for (const DumpKind& kind : kDumpKinds) {
        SCOPED_TRACE(kind.name);
        terminal().setStore(kind.store, counting(250, kind.kindByte));
        sim().clearReceived();
        Received seen;
        ASSERT_EQ(dumpToHost(seen, kind.kindByte), CYNOR_OK) << CYNORLastErrorText();
        const std::vector<Bytes> asked = dumpPayloads();
        const std::string path = folder_.file(std::string(kind.name) + ".bin");
        sim().clearReceived();
        ASSERT_EQ(dump(kind.run, path), CYNOR_OK);
        EXPECT_EQ(seen.bytes, readBytes(path));
        EXPECT_EQ(seen.bytes, terminal().store(kind.store));
        EXPECT_EQ(asked, dumpPayloads());
        // The start, then blocks of 100, 100 and 50 bytes; the end block hands nothing over.
        EXPECT_TRUE(seen.startSawNull);
        EXPECT_EQ(seen.lengths, (std::vector<int>{0, 100, 100, 50}));
    }
    EXPECT_EQ(detail_, kUntouched);
}

TEST_F(GcuDumpToHost, ALongestBlockArrivesWhole) {
    const Bytes store = counting(CYNOR_DUMP_BLOCK_SIZE + 10, 0x11);
    terminal().setStore(sim::GcuStore::EventLog, store);
    terminal().setDumpBlockSize(CYNOR_DUMP_BLOCK_SIZE);
    Received seen;
    ASSERT_EQ(dumpToHost(seen, CYNOR_DUMP_EVENT_LOG), CYNOR_OK) << CYNORLastErrorText();
    EXPECT_EQ(seen.lengths, (std::vector<int>{0, CYNOR_DUMP_BLOCK_SIZE, 10}));
    EXPECT_EQ(seen.bytes, store);
}

TEST_F(GcuDumpToHost, ACallbackReturningZeroStopsTheDumpThere) {
    struct Case {
        int stopAtCall;
        std::size_t requests;  // the start and the block requests sent
        std::size_t bytes;
    };
    const Case cases[] = {{0, 1, 0}, {1, 2, kBlock}, {2, 3, 2 * kBlock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAtCall);
        sim().clearReceived();
        Received seen;
        seen.stopAtCall = c.stopAtCall;
        EXPECT_EQ(dumpToHost(seen), CYNOR_OK);
        EXPECT_EQ(dumpPayloads().size(), c.requests);
        EXPECT_EQ(seen.bytes, slice(store_, 0, c.bytes));
    }
}

// Unlike the file dumps, a terminal's failing status at a block is the result, as a channel
// failure or a spoiled block is; the blocks before it were handed over.
TEST_F(GcuDumpToHost, AFailingBlockRequestIsTheResult) {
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
    status1.errorDetail = 0x4321;
    Fault status4;
    status4.status = 4;
    const Case cases[] = {
        {"time-out", silent, 100, CYNOR_E_TIMEOUT, kUntouched},
        {"status 1", status1, kTimeoutMs, CYNOR_E_STATUS1_OR_BAD_NAME, 0x4321},
        {"status 4", status4, kTimeoutMs, CYNOR_E_STATUS4, kUntouched},
        {"a wrong CRC", test::wrongCrcFault(), kTimeoutMs, CYNOR_E_CRC_OR_STATUS2, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clearFaults();
        sim().clearReceived();
        detail_ = kUntouched;
        Fault once = c.fault;
        once.times = 1;
        faultDumpExchange(3, once);  // the third block request
        Received seen;
        EXPECT_EQ(dumpToHost(seen, CYNOR_DUMP_FILE, c.timeoutMs), c.result);
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause.find("the dump was cut short after 200 bytes"), std::string::npos) << cause;
        EXPECT_EQ(seen.bytes, slice(store_, 0, 2 * kBlock));
        EXPECT_EQ(dumpPayloads().size(), 4u);
        EXPECT_EQ(detail_, c.detail);
    }
}

TEST_F(GcuDumpToHost, AFailingStartCallsNothing) {
    Fault status3;
    status3.status = 3;
    status3.times = 1;
    faultDumpExchange(0, status3);
    Received seen;
    EXPECT_EQ(dumpToHost(seen), CYNOR_E_STATUS3);
    EXPECT_TRUE(seen.lengths.empty());
    EXPECT_EQ(dumpPayloads().size(), 1u);
}

TEST_F(GcuDumpToHost, ACallbackThatThrowsEndsTheDumpWith1002) {
    Received seen;
    seen.stopAtCall = 2;
    seen.throwAtCall = true;
    EXPECT_EQ(dumpToHost(seen), CYNOR_E_IO_FAILED);
    const std::string cause = CYNORLastErrorText();
    EXPECT_NE(cause.find("the block callback threw after 100 bytes"), std::string::npos) << cause;
    EXPECT_EQ(dumpPayloads().size(), 3u);
}

TEST_F(GcuDumpToHost, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    Received seen;
    for (const int kind : {0, 4, -1, 0x102}) {
        EXPECT_EQ(dumpToHost(seen, kind), CYNOR_E_STATUS1_OR_BAD_NAME) << kind;
        EXPECT_EQ(CYNORLastErrorText(),
                  "`kind` " + std::to_string(kind) + " names no store (1 to 3)");
    }
    EXPECT_EQ(CYNORDumpStore(handle(), CYNOR_DUMP_FILE, nullptr, &seen, &detail_, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_STREQ(CYNORLastErrorText(), "`callback` is NULL");
    EXPECT_EQ(CYNORDumpStore(1279, CYNOR_DUMP_FILE, &receive, &seen, nullptr, kTimeoutMs),
              CYNOR_E_BAD_HANDLE);
    EXPECT_TRUE(seen.lengths.empty());
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(detail_, kUntouched);
}

TEST(GcuDumpToHostOverPty, EventLogInLongAndShortBlocks) {
    Session t(Transport::Pty, Family::Gcu);
    ASSERT_TRUE(t.ready());
    vqSetGcuID(kUnit);
    t.sim().gcu(kUnit).setStore(sim::GcuStore::EventLog, counting(1100, 0x20));
    Received seen;
    ASSERT_EQ(
        CYNORDumpStore(t.handle(), CYNOR_DUMP_EVENT_LOG, &receive, &seen, nullptr, kTimeoutMs),
        CYNOR_OK);
    EXPECT_EQ(seen.bytes, counting(1100, 0x20));
    EXPECT_EQ(seen.lengths, (std::vector<int>{0, 512, 512, 76}));
}

}  // namespace
}  // namespace cynor::gcutest
