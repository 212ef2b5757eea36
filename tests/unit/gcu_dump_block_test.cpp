// Which bytes of a dump block reply are file bytes, and which block ends the dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cynor.h"
#include "gcu/dump.h"
#include "gcu/reply_check.h"

namespace cynor::gcu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A zeroed reply buffer whose byte i is i (mod 256) up to length, with byte 9 set.
DumpReplyBuffer replyOf(std::size_t length, std::uint8_t countByte) {
    DumpReplyBuffer reply{};
    for (std::size_t i = 0; i < length; ++i) {
        reply[i] = static_cast<std::uint8_t>(i);
    }
    reply[9] = countByte;
    return reply;
}

Bytes counting(std::size_t first, std::size_t count) {
    Bytes bytes;
    for (std::size_t i = first; i < first + count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    return bytes;
}

TEST(DumpBlock, FileBytesOfShortAndLongReplies) {
    struct Case {
        const char* what;
        std::size_t length;
        std::uint8_t countByte;
        bool endsDump;
        std::size_t firstFileByte;
        std::size_t fileBytes;
    };
    const Case cases[] = {
        {"byte 9 = 3: the end block", 16, 3, true, 0, 0},
        {"byte 9 = 8: five file bytes still end the dump", 21, 8, true, 0, 0},
        {"byte 9 = 9: six file bytes, reply bytes 13-18", 22, 9, false, 13, 6},
        {"short reply of 255 bytes", 255, 242, false, 13, 239},
        {"long reply of 256 bytes", 256, 0, false, 15, 238},
        {"long reply of 300 bytes: 282 bytes, reply bytes 15-296", 300, 0, false, 15, 282},
        {"long reply of 2048 bytes", 2048, 0, false, 15, 2030},
    };
    for (const Case& c : cases) {
        DumpReplyBuffer reply = replyOf(c.length, c.countByte);
        const DumpBlock block = dumpBlockOf(reply, c.length);
        EXPECT_EQ(block.endsDump, c.endsDump) << c.what;
        Bytes expected = counting(c.firstFileByte, c.fileBytes);
        if (c.firstFileByte <= 9 && 9 < c.firstFileByte + c.fileBytes) {
            expected[9 - c.firstFileByte] = c.countByte;
        }
        EXPECT_EQ(Bytes(block.fileBytes.begin(), block.fileBytes.end()), expected) << c.what;
    }
}

TEST(DumpBlock, ShortReplyFileBytesStopAtTheCrc) {
    // A 20-byte reply whose byte 9 claims 200 data bytes: the file bytes are reply bytes 13-16,
    // those in front of its CRC and end byte.
    const DumpReplyBuffer reply = replyOf(20, 200);
    const DumpBlock block = dumpBlockOf(reply, 20);
    ASSERT_FALSE(block.endsDump);
    EXPECT_EQ(Bytes(block.fileBytes.begin(), block.fileBytes.end()), counting(13, 4));
    // A count below 9 still ends the dump, whatever the reply carries.
    EXPECT_TRUE(dumpBlockOf(replyOf(200, 8), 200).endsDump);
}

TEST(DumpBlock, TerminalStatusesEndTheDumpAndChannelFailuresDoNot) {
    for (const int result : {1001, 1006, 1007, 1008}) {
        EXPECT_TRUE(isTerminalStatusResult(result)) << result;
    }
    for (const int result : {0, 1002, 1003, 1004, 1005, 1009, 1025, 1026, 2225, 5, 995}) {
        EXPECT_FALSE(isTerminalStatusResult(result)) << result;
    }
}

}  // namespace
}  // namespace cynor::gcu
