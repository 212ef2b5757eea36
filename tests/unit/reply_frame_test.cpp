// The reply frame scanner against golden replies of both families: whole frames, frames still
// arriving, junk in front, bytes behind, wrong CRCs and end bytes, the node length byte that
// wraps and the GCU byte 9 that is 0x00 in the long form and in a short reply without data.
#include "frame/reply_frame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/frame_bytes.h"

namespace cynor::frame {
namespace {

using test::Bytes;
using test::concat;
using test::counting;
using test::fromHex;
using test::withTrailer;

using State = ReplyFrameState;

// A node clock reply (data area of 8 bytes: the area's first byte and seven clock bytes), a
// node polling reply announcing no entries, and GCU replies: two data bytes, none, a status-1
// reply with its error detail, and a dump's end without data.
const Bytes kNodeClock = fromHex("19 05 01 00 00 00 00 00 F7 08 20 24 05 17 03 10 30 45 10 7D 03");
const Bytes kNodePollingEmpty = fromHex("19 06 02 00 00 00 10 00 FE 01 00 22 80 03");
const Bytes kGcuTwoBytes = fromHex("19 00 01 00 00 00 02 00 FD 02 AA BB 23 7B 03");
const Bytes kGcuNoData = fromHex("19 00 01 00 00 00 02 00 FF 00 50 3E 03");
const Bytes kGcuDetail = fromHex("19 07 34 12 00 00 02 01 FD 02 EF BE 32 13 03");
const Bytes kGcuDumpEnd = fromHex("19 00 01 00 00 00 14 00 FF 00 54 76 03");
// Bytes a terminal may leave on a line: start and end bytes among them.
const Bytes kStray = fromHex("19 03 00 FF 19 10 03 7E");

Bytes prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes withByte(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

// A GCU long-form reply: 19, sequence 0, unit 1, 00 00, type, status 0, check, 00, size low and
// high, the data, CRC, 03.
Bytes gcuLongReply(std::uint8_t frameType, const Bytes& data) {
    const auto low = static_cast<std::uint8_t>(data.size() & 0xFF);
    const auto high = static_cast<std::uint8_t>(data.size() >> 8);
    Bytes body{0x19,      0x00, 0x01,
               0x00,      0x00, 0x00,
               frameType, 0x00, static_cast<std::uint8_t>(~(low ^ high)),
               0x00,      low,  high};
    body.insert(body.end(), data.begin(), data.end());
    return withTrailer(body);
}

// A node reply with a data area of areaSize bytes; the length byte keeps its low 8 bits.
Bytes nodeReplyWithArea(std::size_t areaSize) {
    const auto lengthByte = static_cast<std::uint8_t>(areaSize & 0xFF);
    Bytes body{
        0x19,      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(~lengthByte),
        lengthByte};
    const Bytes area = counting(areaSize, 0x20);
    body.insert(body.end(), area.begin(), area.end());
    return withTrailer(body);
}

struct ScanCase {
    std::string name;
    ReplyFamily family;
    Bytes bytes;
    State state;
    std::size_t junkBefore;
    std::size_t frameLength;
    std::size_t bytesAfter;
    bool crcMatches;
};

void expectScan(const ScanCase& c) {
    const ReplyFrameScan scan = scanReplyFrame(c.bytes, c.family);
    EXPECT_EQ(scan.state, c.state) << c.name;
    EXPECT_EQ(scan.junkBefore, c.junkBefore) << c.name;
    EXPECT_EQ(scan.frameLength, c.frameLength) << c.name;
    if (c.state == State::Whole) {
        EXPECT_EQ(scan.bytesAfter, c.bytesAfter) << c.name;
        EXPECT_EQ(scan.crcMatches, c.crcMatches) << c.name;
    }
    const bool exactlyOne =
        c.state == State::Whole && c.crcMatches && c.junkBefore == 0 && c.bytesAfter == 0;
    EXPECT_EQ(scan.isExactlyOneFrame(), exactlyOne) << c.name;
}

constexpr auto kNode = ReplyFamily::Node;
constexpr auto kGcu = ReplyFamily::Gcu;

TEST(ReplyFrame, WholeFramesAndWhatSurroundsThem) {
    const std::vector<ScanCase> cases = {
        {"node clock reply", kNode, kNodeClock, State::Whole, 0, 21, 0, true},
        {"node polling reply, no entries", kNode, kNodePollingEmpty, State::Whole, 0, 14, 0, true},
        {"gcu reply with two data bytes", kGcu, kGcuTwoBytes, State::Whole, 0, 15, 0, true},
        {"gcu status 1 with its detail", kGcu, kGcuDetail, State::Whole, 0, 15, 0, true},
        {"node reply, stray bytes in front", kNode, concat({kStray, kNodeClock}), State::Whole, 8,
         21, 0, true},
        {"gcu reply, stray bytes in front", kGcu, concat({kStray, kGcuTwoBytes}), State::Whole, 8,
         15, 0, true},
        {"node reply, a second reply behind", kNode, concat({kNodeClock, kNodePollingEmpty}),
         State::Whole, 0, 21, 14, true},
        {"gcu reply, stray bytes behind", kGcu, concat({kGcuDetail, kStray}), State::Whole, 0, 15,
         8, true},
        {"junk without a start byte, then a reply", kGcu,
         concat({fromHex("00 FF 03 03"), kGcuNoData}), State::Whole, 4, 13, 0, true},
    };
    for (const auto& c : cases) {
        expectScan(c);
    }
}

TEST(ReplyFrame, FramesStillArriving) {
    const std::vector<ScanCase> cases = {
        {"nothing yet", kNode, {}, State::Incomplete, 0, 13, 0, false},
        {"a start byte alone", kGcu, fromHex("19"), State::Incomplete, 0, 13, 0, false},
        {"node reply before its length byte", kNode, prefix(kNodeClock, 9), State::Incomplete, 0,
         13, 0, false},
        {"node reply without its end byte", kNode, prefix(kNodeClock, 20), State::Incomplete, 0, 21,
         0, false},
        {"gcu reply without its CRC", kGcu, prefix(kGcuTwoBytes, 12), State::Incomplete, 0, 15, 0,
         false},
        {"junk, then the reply's first bytes", kGcu,
         concat({fromHex("00 FF 03 03"), prefix(kGcuTwoBytes, 11)}), State::Incomplete, 4, 15, 0,
         false},
        {"gcu byte 9 = 0 before byte 13 decides", kGcu, prefix(kGcuNoData, 12), State::Incomplete,
         0, 13, 0, false},
        // A wrong CRC cannot end a node reply: it may be a longer one whose length byte wrapped.
        {"node reply with a wrong CRC", kNode, withByte(kNodeClock, 18, 0x00), State::Incomplete, 0,
         21 + 256, 0, false},
    };
    for (const auto& c : cases) {
        expectScan(c);
    }
}

TEST(ReplyFrame, GcuFramesThatAreWrong) {
    const std::vector<ScanCase> cases = {
        // Set and dump replies are whole by their length and end byte; the CRC is a verdict.
        {"gcu reply with a wrong CRC", kGcu, withByte(kGcuTwoBytes, 12, 0x00), State::Whole, 0, 15,
         0, false},
        {"gcu reply with a wrong end byte", kGcu, withByte(kGcuTwoBytes, 14, 0x02), State::Invalid,
         15, 0, 0, false},
        {"gcu count byte naming fewer bytes than came", kGcu, withByte(kGcuTwoBytes, 9, 0x01),
         State::Invalid, 15, 0, 0, false},
        {"gcu count byte naming more bytes than came", kGcu, withByte(kGcuTwoBytes, 9, 0x05),
         State::Incomplete, 0, 18, 0, false},
        {"no start byte at all", kNode, fromHex("00 01 02 03"), State::Invalid, 4, 0, 0, false},
    };
    for (const auto& c : cases) {
        expectScan(c);
    }
}

// Byte 9 = 0x00 is the long form's mark, and also a short reply's count when it has no data: at
// 13 bytes a matching CRC and the end byte decide for the short reply.
TEST(ReplyFrame, GcuByteNineZeroIsDecidedAtThirteenBytes) {
    const Bytes longReply = gcuLongReply(0x14, counting(300, 0x40));
    ASSERT_EQ(longReply.size(), 315u);
    const std::vector<ScanCase> cases = {
        {"short reply without data", kGcu, kGcuNoData, State::Whole, 0, 13, 0, true},
        {"dump end without data", kGcu, kGcuDumpEnd, State::Whole, 0, 13, 0, true},
        {"long reply at 13 bytes", kGcu, prefix(longReply, 13), State::Incomplete, 0, 315, 0,
         false},
        {"long reply one byte short", kGcu, prefix(longReply, 314), State::Incomplete, 0, 315, 0,
         false},
        {"long reply whole", kGcu, longReply, State::Whole, 0, 315, 0, true},
        {"long reply and a short one behind", kGcu, concat({longReply, kGcuNoData}), State::Whole,
         0, 315, 13, true},
        // A short reply in the long form is read by its length field.
        {"long form with two data bytes", kGcu, gcuLongReply(0x02, fromHex("AA BB")), State::Whole,
         0, 17, 0, true},
    };
    for (const auto& c : cases) {
        expectScan(c);
    }
}

// A node reply over 255 bytes keeps only the low 8 bits of its data area's size: the length
// byte names a lower bound, and the frame ends where the CRC matches and the end byte follows.
TEST(ReplyFrame, NodeLengthByteWrapsPast255Bytes) {
    const Bytes wrapped = nodeReplyWithArea(300);  // length byte 44: 57, or 313 bytes
    ASSERT_EQ(wrapped.size(), 313u);
    ASSERT_EQ(wrapped[9], 44);
    const std::vector<ScanCase> cases = {
        {"at the named length", kNode, prefix(wrapped, 57), State::Incomplete, 0, 313, 0, false},
        {"one byte short", kNode, prefix(wrapped, 312), State::Incomplete, 0, 313, 0, false},
        {"whole", kNode, wrapped, State::Whole, 0, 313, 0, true},
        {"whole, a reply behind", kNode, concat({wrapped, kNodeClock}), State::Whole, 0, 313, 21,
         true},
        {"a 256-byte reply, length byte 243", kNode, nodeReplyWithArea(243), State::Whole, 0, 256,
         0, true},
    };
    for (const auto& c : cases) {
        expectScan(c);
    }
}

// Every prefix of a reply is still arriving, and the whole reply is found however the bytes
// are cut: the scanner judges bytes, not the pieces they came in.
TEST(ReplyFrame, EveryPrefixIsIncompleteUntilTheLastByte) {
    const std::vector<std::pair<ReplyFamily, Bytes>> replies = {
        {kNode, kNodeClock},
        {kGcu, kGcuTwoBytes},
        {kGcu, kGcuNoData},
        {kGcu, gcuLongReply(0x14, counting(260))},
        {kNode, nodeReplyWithArea(270)},
    };
    for (const auto& [family, reply] : replies) {
        for (std::size_t size = 0; size < reply.size(); ++size) {
            const ReplyFrameScan scan = scanReplyFrame(prefix(reply, size), family);
            EXPECT_EQ(scan.state, State::Incomplete) << test::toHex(reply) << " at " << size;
            EXPECT_GT(scan.frameLength, size) << test::toHex(reply) << " at " << size;
        }
        EXPECT_TRUE(scanReplyFrame(reply, family).isExactlyOneFrame()) << test::toHex(reply);
    }
}

}  // namespace
}  // namespace cynor::frame
