// The simulated GCU terminal's dump stores, through its request handler and the reply
// builder: start and next-block requests, how a store is cut into blocks, and the event-log
// records.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "gcu_terminal.h"
#include "reply_builder.h"

namespace cynor::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Request dumpRequest(Bytes payload) {
    Request request;
    request.family = Family::Gcu;
    request.frameType = kGcuDump;
    request.payload = std::move(payload);
    return request;
}

Bytes counting(std::size_t n) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Runs a dump as a host would and returns the file bytes of each block before the end block.
std::vector<Bytes> dumpBlocks(GcuTerminal& terminal, GcuStore store) {
    const Reply started = terminal.handle(dumpRequest({0x01, static_cast<std::uint8_t>(store)}));
    EXPECT_EQ(started.status, 0);
    std::vector<Bytes> blocks;
    for (int guard = 0; guard < 10000; ++guard) {
        const Reply block = terminal.handle(dumpRequest({0x02}));
        EXPECT_EQ(block.status, 0);
        EXPECT_GE(block.data.size(), GcuStores::kBlockHeaderSize);
        if (block.data.size() < GcuStores::kBlockHeaderSize + GcuStores::kSmallestBlock) {
            return blocks;
        }
        blocks.emplace_back(block.data.begin() + GcuStores::kBlockHeaderSize, block.data.end());
    }
    ADD_FAILURE() << "the dump did not end";
    return blocks;
}

TEST(GcuStores, StoresAreCutIntoBlocksOfAtLeastSixBytes) {
    struct Case {
        std::size_t storeSize;
        std::size_t blockSize;
        std::vector<std::size_t> blocks;
    };
    const Case cases[] = {
        {0, 512, {}},
        {6, 512, {6}},
        {1000, 300, {300, 300, 300, 100}},
        {603, 300, {300, 297, 6}},  // 3 bytes would be left: cut 6 bytes before the end
        {605, 300, {300, 299, 6}},
        {606, 300, {300, 300, 6}},
        {11, 6, {11}},  // the rest goes with the block where 6 + 6 do not fit
        {12, 6, {6, 6}},
        {17, 6, {6, 11}},
        {4000, 2030, {2030, 1970}},
        {50, 1, {6, 6, 6, 6, 6, 6, 6, 8}},  // block size raised to 6
    };
    for (const Case& c : cases) {
        GcuTerminal terminal(1);
        const Bytes contents = counting(c.storeSize);
        terminal.setStore(GcuStore::File, contents);
        terminal.setDumpBlockSize(c.blockSize);
        const std::vector<Bytes> blocks = dumpBlocks(terminal, GcuStore::File);
        std::vector<std::size_t> sizes;
        Bytes joined;
        for (const Bytes& block : blocks) {
            sizes.push_back(block.size());
            joined.insert(joined.end(), block.begin(), block.end());
        }
        EXPECT_EQ(sizes, c.blocks) << c.storeSize << " in blocks of " << c.blockSize;
        EXPECT_EQ(joined, contents) << c.storeSize << " in blocks of " << c.blockSize;
    }
}

TEST(GcuStores, BlockHeadersAndReplyForms) {
    GcuTerminal terminal(1);
    terminal.setStore(GcuStore::LegalCards, counting(239 + 240));
    terminal.setDumpBlockSize(239);
    const Request start = dumpRequest({0x01, 0x01});
    EXPECT_EQ(terminal.handle(start).data, (Bytes{0x01, 0x01}));

    // 239 file bytes: a short reply of 255 bytes, byte 9 = 242.
    const Request next = dumpRequest({0x02});
    const Reply first = terminal.handle(next);
    EXPECT_EQ(Bytes(first.data.begin(), first.data.begin() + 3), (Bytes{0x01, 0x00, 0x01}));
    const Bytes shortFrame = buildReply(next, first);
    EXPECT_EQ(shortFrame.size(), 255u);
    EXPECT_EQ(shortFrame[9], 242);

    // 240 file bytes: a long reply of 258 bytes.
    terminal.setDumpBlockSize(240);
    const Reply second = terminal.handle(next);
    EXPECT_EQ(Bytes(second.data.begin(), second.data.begin() + 3), (Bytes{0x02, 0x00, 0x01}));
    const Bytes longFrame = buildReply(next, second);
    EXPECT_EQ(longFrame.size(), 258u);
    EXPECT_EQ(longFrame[9], 0x00);

    // Then the end block, again and again.
    for (std::uint8_t number : {3, 4}) {
        const Reply end = terminal.handle(next);
        EXPECT_EQ(end.data, (Bytes{number, 0x00, 0x01}));
        EXPECT_EQ(buildReply(next, end)[9], 3);
    }
}

TEST(GcuStores, RequestsThatAreNoDumpRequests) {
    GcuTerminal terminal(1);
    terminal.setStore(GcuStore::File, counting(100));
    // A next block before any start: the end block.
    EXPECT_EQ(terminal.handle(dumpRequest({0x02})).data, (Bytes{0x00, 0x00, 0x00}));
    // An unknown store: status 1 with its detail.
    for (std::uint8_t store : {0x00, 0x04, 0xFF}) {
        const Reply refused = terminal.handle(dumpRequest({0x01, store}));
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.errorDetail, GcuStores::kDetailNoSuchStore);
    }
    // Other payloads are requests the terminal cannot carry out: status 2, no data.
    for (const Bytes& payload :
         {Bytes{}, Bytes{0x01}, Bytes{0x01, 0x02, 0x03}, Bytes{0x02, 0x02}, Bytes{0x09}}) {
        const Reply refused = terminal.handle(dumpRequest(payload));
        EXPECT_EQ(refused.status, GcuTerminal::kStatusUnknownCommand);
        EXPECT_TRUE(refused.data.empty());
    }
    // Unless they begin with the simulator's echo command: then they come back whole.
    for (const Bytes& payload : {Bytes{0x7E}, Bytes{0x7E, 0x01, 0x02}}) {
        const Reply echo = terminal.handle(dumpRequest(payload));
        EXPECT_EQ(echo.status, 0);
        EXPECT_EQ(echo.data, payload);
    }
}

TEST(GcuStores, ARestartedDumpBeginsAgainWithTheStoreAsItIsNow) {
    GcuTerminal terminal(1);
    terminal.setStore(GcuStore::File, counting(40));
    terminal.setDumpBlockSize(10);
    terminal.handle(dumpRequest({0x01, 0x02}));
    terminal.handle(dumpRequest({0x02}));
    terminal.setStore(GcuStore::File, counting(20));
    const std::vector<Bytes> blocks = dumpBlocks(terminal, GcuStore::File);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], counting(10));
}

TEST(GcuStores, EventRecordsTakeTheParameterBlocksNameLength) {
    EXPECT_EQ(packTimestamp(2023, 5, 17, 13, 45, 30), 0x5D62DB5Eu);
    EXPECT_EQ(packTimestamp(23, 5, 17, 13, 45, 30), 0x5D62DB5Eu);
    EXPECT_EQ(packTimestamp(2000, 0, 0, 0, 0, 0), 0u);

    GcuTerminal terminal(1);
    auto parameters = terminal.parameterBlock();
    parameters[GcuTerminal::kParameterNameLengthOffset] = 4;
    terminal.setParameterBlock(parameters);
    terminal.appendEvent({0x5D62DB5E, 7, 123, "AB"});
    terminal.appendEvent({0x01020304, 1, 2, "LONGER"});
    EXPECT_EQ(terminal.store(GcuStore::EventLog),
              (Bytes{0x5E, 0xDB, 0x62, 0x5D, 7, 123, 'A', 'B', 0,   0,  //
                     0x04, 0x03, 0x02, 0x01, 1, 2,   'L', 'O', 'N', 'G'}));
}

TEST(GcuStores, DemonstrationContents) {
    GcuTerminal terminal(1);
    terminal.fillDemoStores();
    const Bytes cards = terminal.store(GcuStore::LegalCards);
    ASSERT_EQ(cards.size(), 320u);
    EXPECT_EQ(Bytes(cards.begin(), cards.begin() + 16),
              (Bytes{0xA1, 0x86, 0x01, 0x00, 0, 0, 0, 0, 0xA2, 0x86, 0x01, 0x00, 1, 0, 0, 0}));
    const Bytes file = terminal.store(GcuStore::File);
    ASSERT_EQ(file.size(), 1000u);
    EXPECT_EQ(file[250], 250);
    EXPECT_EQ(file[251], 0);
    const Bytes events = terminal.store(GcuStore::EventLog);
    ASSERT_EQ(events.size(), 5u * 14u);
    EXPECT_EQ(Bytes(events.end() - 8, events.end()), (Bytes{'E', 'V', 'E', 0, 0, 0, 0x39, 0x30}));
    const std::vector<Bytes> blocks = dumpBlocks(terminal, GcuStore::File);
    EXPECT_EQ(blocks.size(), 4u);
}

}  // namespace
}  // namespace cynor::sim
