// Card-list exports against the simulated node terminal.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cynor.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

constexpr std::uint8_t kAdd = 4;
constexpr std::uint8_t kDelete = 6;
constexpr std::uint8_t kCardMemory = 15;

// What fills a card payload up to its size.
constexpr std::uint8_t kFiller = 0xFF;

TEST_F(NodeExports, RawCardIsPaddedWhenAddedAndSentBareWhenDeleted) {
    const std::uint8_t card[] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(qelAddCard(handle(), kNode, card, 4, kTimeoutMs), CYNOR_OK);
    Request sent = onlyRequest();
    EXPECT_EQ(sent.frameType, sim::kNodeWrite);
    EXPECT_EQ(sent.command, kAdd);
    EXPECT_EQ(sent.payload, padded({0x01, 0x02, 0x03, 0x04}, 14, kFiller));
    EXPECT_EQ(terminal().cards(), (std::vector<Bytes>{{0x01, 0x02, 0x03, 0x04}}));

    sim().clearReceived();
    ASSERT_EQ(qelDelCard(handle(), kNode, card, 4, kTimeoutMs), CYNOR_OK);
    sent = onlyRequest();
    EXPECT_EQ(sent.command, kDelete);
    EXPECT_EQ(sent.payload, (Bytes{0x01, 0x02, 0x03, 0x04}));
    EXPECT_TRUE(terminal().cards().empty());

    // A card of 14 bytes fills the payload without filler.
    const Bytes full{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    sim().clearReceived();
    ASSERT_EQ(qelAddCard(handle(), kNode, full.data(), 14, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload, full);
}

// The packing itself is the unit table's (node_card_payload_test); over the wire go one plain
// card and the two cases in which the export decides how much of the text counts.
TEST_F(NodeExports, DigitCardsArePackedTwoToAByte) {
    struct Case {
        const char* digits;
        int count;
        Bytes payload;
    };
    const Case cases[] = {
        {"12345", 5, {0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Only the counted digits are packed: the sixth digit stays out of the last byte.
        {"123456", 5, {0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // A text shorter than its count reads as ending at its NUL.
        {"12", 6, {0x12, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " / " + std::to_string(c.count));
        sim().clearReceived();
        ASSERT_EQ(qelAddZCard(handle(), kNode, c.digits, c.count, kTimeoutMs), CYNOR_OK);
        EXPECT_EQ(onlyRequest().command, kAdd);
        EXPECT_EQ(onlyRequest().payload, c.payload);
    }
    EXPECT_EQ(terminal().cards().front(), (Bytes{0x12, 0x34, 0x5F}));

    sim().clearReceived();
    ASSERT_EQ(qelDelZCard(handle(), kNode, "12345", 5, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(onlyRequest().command, kDelete);
    EXPECT_EQ(onlyRequest().payload, (Bytes{0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(terminal().cards(), (std::vector<Bytes>{{0x12, 0x00, 0x00}}));
}

TEST_F(NodeExports, NoDigitsSendOnlyFiller) {
    // The terminal has no card to add and refuses it.
    EXPECT_EQ(qelAddZCard(handle(), kNode, "", 0, kTimeoutMs), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(onlyRequest().payload, Bytes(7, 0xFF));
}

TEST_F(NodeExports, CountsAboveThePayloadSendItsFirstBytes) {
    const Bytes card = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                        0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    ASSERT_EQ(qelAddCard(handle(), kNode, card.data(), 16, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload, Bytes(card.begin(), card.begin() + 14));
    sim().clearReceived();
    ASSERT_EQ(qelAddZCard(handle(), kNode, "1234567890123456", 16, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(onlyRequest().payload, (Bytes{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}));
}

TEST_F(NodeExports, CardLengthsOutsideThePayloadAreRefusedBeforeAnythingIsSent) {
    const Bytes card(300, 0x11);
    EXPECT_EQ(qelAddCard(handle(), kNode, card.data(), -1, kTimeoutMs), CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelAddZCard(handle(), kNode, "123", -1, kTimeoutMs), CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelDelZCard(handle(), kNode, "123", -1, kTimeoutMs), CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelDelCard(handle(), kNode, card.data(), -1, kTimeoutMs), CYNOR_E_PAYLOAD_TOO_LONG);
    // More than one frame carries: the engine's refusal.
    EXPECT_EQ(qelDelCard(handle(), kNode, card.data(), 268, kTimeoutMs), CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelAddCard(handle(), kNode, nullptr, 4, kTimeoutMs), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelDelCard(handle(), kNode, nullptr, 4, kTimeoutMs), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelAddZCard(handle(), kNode, nullptr, 4, kTimeoutMs), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelGetCardData(handle(), kNode, nullptr, nullptr, 0, 0, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_TRUE(requests().empty());

    // The longest deletion a frame carries is sent whole; this terminal has no such card.
    EXPECT_EQ(qelDelCard(handle(), kNode, card.data(), 267, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(onlyRequest().payload.size(), 267u);
}

TEST_F(NodeExports, AddedCardShowsInCardMemory) {
    const std::uint8_t card[] = {0xA1, 0xB2, 0xC3};
    ASSERT_EQ(qelAddCard(handle(), kNode, card, 3, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(qelAddZCard(handle(), kNode, "12345", 5, kTimeoutMs), CYNOR_OK);
    sim().clearReceived();

    std::array<std::uint8_t, 320> out;
    out.fill(0xEE);
    int outLength = -1;
    ASSERT_EQ(qelGetCardData(handle(), kNode, out.data(), &outLength, 0x10000, 0, kTimeoutMs),
              CYNOR_OK);
    const Request sent = onlyRequest();
    EXPECT_EQ(sent.command, kCardMemory);
    EXPECT_EQ(sent.payload, (Bytes{0x00, 0x00}));
    // A full 320-byte reply carries 304 bytes of card memory.
    ASSERT_EQ(outLength, 304);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 304), terminal().cardMemoryPage(0));
    Bytes first = padded({0xA1, 0xB2, 0xC3}, 14, kFiller);
    first.insert(first.end(), {0x03, 0x00});
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), first);
    Bytes second = padded({0x12, 0x34, 0x5F}, 14, kFiller);
    second.insert(second.end(), {0x03, 0x00});
    EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 32), second);
    EXPECT_EQ(out[304], 0xEE);
}

TEST_F(NodeExports, CardMemoryOutcomesFollowTheReply) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        int outLength;
    };
    const Case cases[] = {
        // 13 framing bytes and the command echo with the address: no card memory bytes.
        {"16-byte reply", shortReply(sim::kNodeWrite, 0, {kCardMemory, 0x05, 0x00}), CYNOR_OK, 0},
        {"17-byte reply", shortReply(sim::kNodeWrite, 0, {kCardMemory, 0x05, 0x00, 0x77}), CYNOR_OK,
         1},
        {"status 4", shortReply(sim::kNodeWrite, 4, {kCardMemory, 0x05, 0x00, 0x77, 0x78}),
         CYNOR_E_STATUS4, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptReply(kCardMemory, c.reply);
        std::array<std::uint8_t, 304> out{};
        int outLength = -1;
        EXPECT_EQ(qelGetCardData(handle(), kNode, out.data(), &outLength, 5, 0, kTimeoutMs),
                  c.result);
        EXPECT_EQ(outLength, c.outLength);
        if (c.outLength == 1) {
            EXPECT_EQ(out[0], 0x77);
        }
    }
}

TEST_F(NodeExports, CardMemoryStatus4LeavesTheRejectedLength) {
    failNext(kCardMemory, 4);
    std::array<std::uint8_t, 304> out{};
    int outLength = -1;
    EXPECT_EQ(qelGetCardData(handle(), kNode, out.data(), &outLength, 0, 0, kTimeoutMs),
              CYNOR_E_STATUS4);
    EXPECT_EQ(outLength, 320);
}

}  // namespace
}  // namespace cynor::test
