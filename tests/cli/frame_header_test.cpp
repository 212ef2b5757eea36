// The trace's header decoder, as a table of pieces and the text it gives.
#include "frame_header.h"

#include <gtest/gtest.h>

namespace cynor::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One piece of traffic as the trace sees it. The direction matters because a reply has a status
// byte before its length bytes and a request does not; the hint gives the channel's family for
// types that both families use.
struct Case {
    const char* name;
    Bytes piece;
    bool written;
    FamilyHint hint;
    const char* text;  // nullptr: no header
};

// Cases print as their names in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FrameHeaderTable : public testing::TestWithParam<Case> {};

// Decoding and wording are checked together. A piece without a recognizable header must give no
// value at all, not a partly filled one.
TEST_P(FrameHeaderTable, Describes) {
    const Case& c = GetParam();
    const auto header = decodeFrameHeader(c.piece, c.written, c.hint);
    if (c.text == nullptr) {
        EXPECT_FALSE(header.has_value());
        return;
    }
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(describeFrameHeader(*header), c.text);
}

// The 0x00 where a short frame has its length marks the long form, and the real length follows,
// low byte first. With 11 bytes before the data, 244 of data and 3 for CRC and end byte, the frame
// is 258 bytes. The filler also overwrites the CRC and the end byte, so the decoder must not
// depend on them.
Bytes longSet() {
    // A set request with a 243-byte payload: long form, length 244 (F4 00), command 9.
    Bytes frame{0x19, 0x05, 0x02, 0x00, 0x00, 0x00, 0x02, 0x0B, 0x00, 0xF4, 0x00, 0x09};
    frame.resize(258, 0xEE);
    return frame;
}

// FF 00 stands where a short reply has its length check and length. The text expected for this
// form gives the status but no data count, unlike that of a short reply.
Bytes longReply() {
    Bytes frame{0x19, 0x05, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x04, 0x01};
    frame.resize(271, 0x11);
    return frame;
}

// In a request, byte 6 is the type, byte 7 the complement of the length and byte 8 the length: FA
// 05 is valid for 5 bytes, while 00 01 fails and gives no header. Numbers are stored low byte
// first, so 34 12 is unit 4660. Polling, type 0x10, takes its family from the hint and is called
// just "frame" without one. Restart, 0x11, is a node frame even when the hint says GCU.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FrameHeaderTable,
    testing::Values(
        Case{"GcuSetShort",
             {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xFE, 0x01, 0x04, 0x70, 0x6D, 0x03},
             true,
             FamilyHint::Unknown,
             "gcu set seq=0 unit=1 len=1 cmd=0x04"},
        Case{"GcuPollingByHint",
             {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0xFE, 0x01, 0x01, 0xB5, 0x16, 0x03},
             true,
             FamilyHint::Gcu,
             "gcu poll seq=0 unit=1 len=1 cmd=0x01"},
        Case{"NodePollingByHint",
             {0x19, 0x07, 0x03, 0x00, 0x00, 0x00, 0x10, 0xFE, 0x01, 0x01, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Node,
             "node poll seq=7 node=3 len=1 cmd=0x01"},
        Case{"PollingWithoutHint",
             {0x19, 0x07, 0x03, 0x00, 0x00, 0x00, 0x10, 0xFE, 0x01, 0x01, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Unknown,
             "frame poll seq=7 node=3 len=1 cmd=0x01"},
        Case{"NodeWrite",
             {0x19, 0x2A, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFA, 0x05, 0x0C, 0x00, 0x01, 0x00, 0x03,
              0xAA, 0xBB, 0xCC, 0x03},
             true,
             FamilyHint::Unknown,
             "node write seq=42 node=1 len=5 cmd=0x0C"},
        Case{"NodeRestart",
             {0x19, 0xFF, 0x09, 0x00, 0x00, 0x00, 0x11, 0xFE, 0x01, 0x00, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Gcu,
             "node restart seq=255 node=9 len=1 cmd=0x00"},
        Case{"GcuSetLong", longSet(), true, FamilyHint::Unknown,
             "gcu set long seq=5 unit=2 len=244 cmd=0x09"},
        Case{"GcuDumpHasNoCommand",
             {0x19, 0x01, 0x34, 0x12, 0x00, 0x00, 0x14, 0xFD, 0x02, 0x01, 0x02, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Unknown,
             "gcu dump seq=1 unit=4660 len=2"},
        Case{"NodeReply",
             {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x08, 0x01,
              0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09, 0x00, 0x00, 0x03},
             false,
             FamilyHint::Node,
             "node read reply seq=0 node=1 status=0 data=8"},
        Case{"GcuReplyStatus1",
             {0x19, 0x03, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0xFD, 0x02, 0x02, 0x00, 0x00, 0x00,
              0x03},
             false,
             FamilyHint::Gcu,
             "gcu set reply seq=3 unit=1 status=1 data=2"},
        Case{"GcuLongReply", longReply(), false, FamilyHint::Gcu,
             "gcu set reply long seq=5 unit=2 status=0"},
        Case{"UnknownType",
             {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x42, 0xFE, 0x01, 0x04, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Unknown,
             "frame type=0x42 seq=0 node=1 len=1 cmd=0x04"},
        Case{"ContinuationPiece", {0x45, 0x09, 0x00, 0x00, 0x03}, false, FamilyHint::Node, nullptr},
        Case{"TooShortForAHeader", {0x19, 0x00, 0x01, 0x00}, true, FamilyHint::Node, nullptr},
        Case{"GcuLengthCheckWrong",
             {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x04, 0x00, 0x00, 0x03},
             true,
             FamilyHint::Gcu,
             nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cynor::cli
