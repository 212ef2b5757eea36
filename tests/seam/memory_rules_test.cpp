// The in-memory platform keeps the completion rules of the real ones, in virtual time: a serial
// read completes once its bytes arrived, 50 ms after a byte with no further byte, or after its
// total time; a socket receive with what arrived first, with 0 bytes once the peer closed; a
// purge drops what arrived and keeps what is on its way. The transactions built on them
// gather replies in pieces as over real lines.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

int rawRead(int handle, std::array<unsigned char, 64>& buffer, int maximum, unsigned timeoutMs) {
    int length = maximum;
    const int result = CYNORReadData(handle, buffer.data(), &length, timeoutMs);
    return result == CYNOR_OK ? length : -result;
}

TEST_F(SeamTest, SerialPiecesCloserThanTheIntervalAreOneRead) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
    opened_.push_back(handle);
    memory::Peer peer = peerOf(Transport::Serial);
    std::array<unsigned char, 64> buffer{};

    peer.send(Bytes{1, 2}, 100);
    peer.send(Bytes{3, 4}, 40);
    peer.send(Bytes{5}, 80);
    // The first two pieces are 40 ms apart: one read; the third comes 80 ms later.
    EXPECT_EQ(rawRead(handle, buffer, 20, 1000), 4);
    EXPECT_EQ(rawRead(handle, buffer, 20, 1000), 1);
    EXPECT_EQ(buffer[0], 5);

    // A read completes once the bytes it asks for arrived, the rest waits.
    peer.send(Bytes{6, 7, 8, 9});
    EXPECT_EQ(rawRead(handle, buffer, 3, 1000), 3);
    EXPECT_EQ(rawRead(handle, buffer, 3, 1000), 1);
    EXPECT_EQ(buffer[0], 9);
}

TEST_F(SeamTest, ASocketReceiveTakesWhatArrivedFirstAndZeroBytesOnceClosed) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Tcp, handle), CYNOR_OK);
    opened_.push_back(handle);
    memory::Peer peer = peerOf(Transport::Tcp);
    std::array<unsigned char, 64> buffer{};

    peer.send(Bytes{1, 2}, 10);
    peer.send(Bytes{3}, 10);
    EXPECT_EQ(rawRead(handle, buffer, 20, 1000), 2);
    EXPECT_EQ(rawRead(handle, buffer, 20, 1000), 1);
    const std::uint64_t start = memory::now();
    EXPECT_EQ(rawRead(handle, buffer, 20, 500), -CYNOR_E_TIMEOUT);
    // 10 ms after the receive pends, then the whole time-out.
    EXPECT_EQ(memory::now() - start, 510u);
    peer.close();
    EXPECT_EQ(rawRead(handle, buffer, 20, 500), -CYNOR_E_SHORT_REPLY);
}

TEST_F(SeamTest, APurgeDropsWhatArrivedAndKeepsWhatIsOnItsWay) {
    int handle = -1;
    ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
    opened_.push_back(handle);
    memory::Peer peer = peerOf(Transport::Serial);
    peer.send(Bytes(30, 0xEE));
    peer.send(Bytes{0x42}, 200);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_OK);
    EXPECT_EQ(peer.pendingBytes(), 1u);
}

// A node reply in three pieces 200 ms apart needs two of the further reads the read transaction
// allows (each after 100 ms); one in eight pieces runs out of them. (Pieces 150 ms apart would
// arrive two to a serial read now and then: 50 ms after a byte is still within its interval.)
TEST_P(SeamOverTransport, NodeRepliesInPiecesAreGatheredUntilTheirCrcMatches) {
    struct Case {
        int pieces;
        int result;
    };
    for (const Case c : {Case{3, CYNOR_OK}, Case{8, CYNOR_E_CRC_OR_STATUS2}}) {
        SCOPED_TRACE(c.pieces);
        memory::reset();
        opened_.clear();
        memory::Peer peer = peerOf(GetParam());
        peer.respond([&](memory::Peer& p, std::span<const std::uint8_t> written) {
            // The echo with a longer data area.
            Bytes whole = echoReply(written);
            whole.insert(whole.begin() + 10, 16, 0x5A);
            whole[9] = 17;
            whole.resize(whole.size() - 3);
            test::appendTrailer(whole);
            const std::size_t size = whole.size() / static_cast<std::size_t>(c.pieces) + 1;
            for (std::size_t at = 0; at < whole.size(); at += size) {
                const std::size_t n = std::min(size, whole.size() - at);
                // The first piece 20 ms after the request, each further one 200 ms later.
                p.send(std::span<const std::uint8_t>(whole).subspan(at, n), at == 0 ? 20 : 200);
            }
        });
        int handle = -1;
        ASSERT_EQ(openTo(GetParam(), handle), CYNOR_OK);
        opened_.push_back(handle);
        std::array<unsigned char, 277> reply{};
        int length = 0;
        EXPECT_EQ(qelHWReadCommand(handle, 1, 0x21, nullptr, 0, reply.data(), &length, 1000),
                  c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SeamOverTransport, testing::ValuesIn(kTransports),
                         transportName);

}  // namespace
}  // namespace cynor::seamtest
