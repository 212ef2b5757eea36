/*
 * Checks the requests that read and write the GCU tables and the way data is taken out of a reply.
 * A bank and a type select a section, whose address and length fill a four-byte request, low byte
 * first in both halves. A reply has a short and a long form, with the data starting at different
 * offsets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gcu/tables.h"

namespace cynor::gcu {
namespace {

struct SectionCase {
    TableBank bank;
    int type;
    std::vector<std::uint8_t> readRequest;
};

TEST(GcuTableLayout, ReadRequestPerTypeAndBank) {
    // The Ex bank lies 0x0100 above the plain one: type 2 moves from 0x0100 to 0x0200 and keeps
    // its length 0x0080. Types outside 1 to 3 give an all-zero request in both banks, and 0x10001
    // must not be cut down to type 1.
    const SectionCase cases[] = {
        {TableBank::Plain, 1, {0x00, 0x00, 0xA0, 0x00}},
        {TableBank::Plain, 2, {0x00, 0x01, 0x80, 0x00}},
        {TableBank::Plain, 3, {0x00, 0x02, 0x00, 0x01}},
        {TableBank::Ex, 1, {0x00, 0x01, 0xA0, 0x00}},
        {TableBank::Ex, 2, {0x00, 0x02, 0x80, 0x00}},
        {TableBank::Ex, 3, {0x00, 0x03, 0x00, 0x01}},
        {TableBank::Plain, 0, {0x00, 0x00, 0x00, 0x00}},
        {TableBank::Plain, 4, {0x00, 0x00, 0x00, 0x00}},
        {TableBank::Ex, -1, {0x00, 0x00, 0x00, 0x00}},
        {TableBank::Ex, 0x10001, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableReadRequest(tableSection(c.bank, c.type)), c.readRequest)
            << (c.bank == TableBank::Ex ? "Ex " : "plain ") << c.type;
    }
}

TEST(GcuTableLayout, WriteRequestCarriesItsDataLength) {
    const std::vector<std::uint8_t> data{0xDE, 0xAD, 0xBE};
    EXPECT_EQ(tableWriteRequest(0x0300, data),
              (std::vector<std::uint8_t>{0x00, 0x03, 0x03, 0x00, 0xDE, 0xAD, 0xBE}));
    EXPECT_EQ(tableWriteRequest(0, {}), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(GcuTableLayout, ReplyDataInShortAndLongForm) {
    std::vector<std::uint8_t> shortReply(281, 0);
    // In the short form byte 9 holds the data length and the data starts at byte 10.
    shortReply[9] = 3;
    shortReply[10] = 0x11;
    shortReply[12] = 0x33;
    const auto shortData = tableReplyData(shortReply, 16);
    ASSERT_EQ(shortData.size(), 3u);
    EXPECT_EQ(shortData[0], 0x11);
    EXPECT_EQ(shortData[2], 0x33);

    std::vector<std::uint8_t> longReply(281, 0);
    longReply[12] = 0x44;
    longReply[12 + 255] = 0x55;
    // The long form starts at byte 12 and leaves out 15 bytes of the reply length: 271 - 15 = 256.
    const auto longData = tableReplyData(longReply, 271);
    ASSERT_EQ(longData.size(), 256u);
    EXPECT_EQ(longData.front(), 0x44);
    EXPECT_EQ(longData.back(), 0x55);
    // The longest reply the read accepts fills exactly the caller's 265 bytes.
    EXPECT_EQ(tableReplyData(longReply, 280).size(), kTableDataOutputSize);
}

}  // namespace
}  // namespace cynor::gcu
