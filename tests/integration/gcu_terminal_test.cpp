// The simulated GCU terminal's own rules, through its request handler.
#include "gcu_terminal.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/frame_bytes.h"

namespace cynor::sim {
namespace {

using test::Bytes;

// A set request to the terminal.
Request set(std::uint8_t command, Bytes payload) {
    return test::parsedRequest(Family::Gcu, kGcuSet, command, std::move(payload));
}

TEST(GcuTerminal, MalformedRequestsAreRefusedWithStatusOne) {
    GcuTerminal terminal(1);
    const Request cases[] = {
        set(3, {}),                         // Initial without its byte
        set(5, {0x02, 0x31}),               // upload shorter than its count says
        set(10, {0x00, 0x00, 0x10}),        // table read without its length
        set(9, {0x00}),                     // table write without its header
        set(13, {0x00}),                    // EEPROM write without a whole address
        set(14, {0x00, 0x00}),              // EEPROM read without its count
        set(21, {0x26, 0x03, 0x15}),        // clock with too few bytes
        set(37, {}),                        // no sub-code
        set(37, {0x05}),                    // unknown sub-code
        set(37, {0x02, 0x00, 0x00, 0x00}),  // SRAM chunk without its header
    };
    for (const Request& request : cases) {
        const Reply reply = terminal.handle(request);
        EXPECT_EQ(reply.status, 1) << int{request.command};
        EXPECT_EQ(reply.errorDetail, GcuTerminal::kDetailBadRequest) << int{request.command};
    }
    EXPECT_FALSE(terminal.initialValue().has_value());
    EXPECT_TRUE(terminal.users().empty());
}

// Commands the terminal does not know get status 2; the simulator's echo command 0x7E answers
// with the payload, in a Set frame and as the first byte of a dump payload.
TEST(GcuTerminal, UnknownCommandsGetStatusTwoAndTheEchoCommandEchoes) {
    struct Case {
        const char* name;
        std::uint8_t frameType;
        std::uint8_t command;
        Bytes payload;
        std::uint8_t status;
        Bytes data;
    };
    const Case cases[] = {
        {"set, unknown command", kGcuSet, 0x51, {0xAB}, 2, {}},
        {"set, command 0", kGcuSet, 0x00, {}, 2, {}},
        {"set, command 0xFF", kGcuSet, 0xFF, {0x01, 0x02}, 2, {}},
        {"set, the command below the echo", kGcuSet, 0x7D, {0x01}, 2, {}},
        {"set, echo", kGcuSet, GcuTerminal::kEchoCommand, {0xAB, 0xCD}, 0, {0xAB, 0xCD}},
        {"set, echo without payload", kGcuSet, GcuTerminal::kEchoCommand, {}, 0, {}},
        {"dump, no dump request", kGcuDump, 0, {0x09, 0x01}, 2, {}},
        {"dump, empty payload", kGcuDump, 0, {}, 2, {}},
        {"dump, echo", kGcuDump, 0, {0x7E, 0x01, 0x02}, 0, {0x7E, 0x01, 0x02}},
        {"polling, any command", kGcuPolling, 0x51, {}, 0, {0x00}},
    };
    for (const Case& c : cases) {
        GcuTerminal terminal(1);
        Request request = set(c.command, c.payload);
        request.frameType = c.frameType;
        const Reply reply = terminal.handle(request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.data, c.data) << c.name;
        EXPECT_FALSE(reply.errorDetail.has_value()) << c.name;
    }
}

TEST(GcuTerminal, UsersMatchTheirIdWithoutTrailingZerosAndUploadsReplace) {
    GcuTerminal terminal(1);
    terminal.setUserFieldWidths(4, 2);
    ASSERT_EQ(terminal.handle(set(5, {0x01, '1', '2', 0, 0, 0xA0, 0xA1, 'X', ' '})).status, 0);
    ASSERT_EQ(terminal.handle(set(5, {0x01, '1', '2', 0, 0, 0xB0, 0xB1, 'Y', ' '})).status, 0);
    ASSERT_EQ(terminal.users().size(), 1u);

    const Reply found = terminal.handle(set(7, {'1', '2', 0}));
    EXPECT_EQ(found.data, (Bytes{'1', '2', 0, 0, 0xB0, 0xB1, 'Y', ' '}));
    EXPECT_EQ(terminal.handle(set(7, {'1'})).errorDetail, GcuTerminal::kDetailNoSuchUser);
    EXPECT_EQ(terminal.handle(set(6, {'1', '2', '3'})).errorDetail, GcuTerminal::kDetailNoSuchUser);
    EXPECT_EQ(terminal.handle(set(6, {'1', '2'})).status, 0);
    EXPECT_TRUE(terminal.users().empty());
}

TEST(GcuTerminal, MemoriesWrapOrCutAtTheirEnd) {
    GcuTerminal terminal(1);
    // SRAM: the low 16 bits of the address, wrapping within 64 KiB.
    ASSERT_EQ(
        terminal.handle(set(37, {0x02, 0xFF, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x11, 0x22})).status, 0);
    EXPECT_EQ(terminal.sram(0xFFFF, 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(terminal.sram(0x0000, 1), Bytes{0x22});
    // EEPROM read: address and count.
    terminal.setEeprom(0xFFFE, {0x01, 0x02, 0x03});
    EXPECT_EQ(terminal.handle(set(14, {0xFE, 0xFF, 3})).data, (Bytes{0x01, 0x02, 0x03}));
    // Table memory: 1024 bytes, reads and writes cut at the end.
    ASSERT_EQ(terminal.handle(set(9, {0xFE, 0x03, 0x04, 0x00, 0xA, 0xB, 0xC, 0xD})).status, 0);
    EXPECT_EQ(terminal.handle(set(10, {0xFC, 0x03, 0x64, 0x00})).data, (Bytes{0, 0, 0xA, 0xB}));
    EXPECT_TRUE(terminal.handle(set(10, {0x00, 0x04, 0x10, 0x00})).data.empty());
}

}  // namespace
}  // namespace cynor::sim
