// Card payloads: raw bytes padded with filler, and digit packing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/card_payload.h"

namespace cynor::node {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <std::size_t N>
Bytes asBytes(const std::array<std::uint8_t, N>& payload) {
    return Bytes(payload.begin(), payload.end());
}

TEST(NodeCardPayload, RawCardIsPaddedToFourteenBytes) {
    const Bytes card{0x01, 0x02, 0x03, 0x04};
    Bytes expected = card;
    expected.resize(14, 0xFF);
    EXPECT_EQ(asBytes(rawCardPayload(card)), expected);
    EXPECT_EQ(asBytes(rawCardPayload({})), Bytes(14, 0xFF));
    // Never more than 14 bytes are taken.
    const Bytes longer(20, 0x33);
    EXPECT_EQ(asBytes(rawCardPayload(longer)), Bytes(14, 0x33));
}

TEST(NodeCardPayload, DigitsPackTwoToAByte) {
    struct Case {
        std::string digits;
        std::size_t count;
        Bytes payload;
    };
    const Case cases[] = {
        {"12345", 5, {0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"1234", 4, {0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"12345678901234", 14, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}},
        {"", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"7", 1, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"aF09", 4, {0xAF, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"aBcD", 4, {0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Only the counted digits: the character after them is not packed.
        {"123456", 5, {0x12, 0x34, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // A text that ends before its count packs 0 for the missing pairs.
        {"12", 6, {0x12, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"123", 5, {0x12, 0x03, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Pairs count their leading hexadecimal digits only.
        {"1x y9", 5, {0x01, 0x00, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // At most 14 digits fit.
        {"1234567890123456", 16, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits + " / " + std::to_string(c.count));
        EXPECT_EQ(asBytes(packDigits(c.digits, c.count)), c.payload);
    }
}

}  // namespace
}  // namespace cynor::node
