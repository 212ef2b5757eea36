// The calling thread's last-error text as every export leaves it: the cause of a failure in
// words, empty after a success, untouched by the texts' own exports; vqSetGcuID, which returns
// no result code, clears it; each thread has its own. Against the simulator over loopback TCP,
// a listener that refuses, real files and a serial port that does not exist.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>

#include "cynor.h"
#include "simulator.h"
#include "support/bytes.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/peers.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using cynor::sim::Family;

// The node the calls address, made in the node session's simulator, and the simulator's echo
// command, which its terminals answer with status 0.
constexpr int kNode = 2;
constexpr std::uint8_t kEchoCommand = cynor::sim::NodeTerminal::kEchoCommand;
// Set up once with silentFault() in the node session, so a read of it gets no answer and runs out
// its 100 ms.
constexpr std::uint8_t kSilentCommand = 0x33;
// Used in both sessions of the transaction test: spoiled with a wrong CRC in the node session,
// answered by a scripted short reply in the Gcu session.
constexpr std::uint8_t kSpoiledCommand = 0x34;
// No test here opens this handle, so closing it fails without a peer and leaves a text behind,
// which the last two tests need as their starting point.
constexpr int kNeverIssued = 1279;

// The call runs only when its row's turn comes, so a row can arm a fault or script a reply right
// before the export that meets it.
struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    std::string cause;  // a part of the text that names the cause; empty after a success
};

// Rows run in order on the calling thread. A wrong result code ends the whole table, because
// ASSERT_EQ returns from this function; a wrong text is only recorded and the next row still runs.
void expectCauses(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.call(), c.result);
        // Copied into a string so that the last comparison is against the text as it stood before
        // the other exports ran, not against the same storage.
        const std::string text = CYNORLastErrorText();
        // An empty cause needs its own branch: find("") returns 0 for every text, so the search
        // below would accept a leftover message.
        if (c.cause.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        }
        // Reading the texts is no export call of its own.
        CYNORResultText(CYNOR_E_NO_DATA);
        CYNORVersion();
        EXPECT_EQ(CYNORLastErrorText(), text);
    }
}

TEST(LastErrorText, NamesTheCauseOfEachChannelFailure) {
    const int refusing = closedLoopbackPort();
    const std::string refusedAt = "connect to 127.0.0.1:" + std::to_string(refusing);
    std::array<unsigned char, 64> buffer{};
    int handle = 0;
    expectCauses({
        {"open without a handle output", [] { return CYNOROpenChannel(nullptr, "127.0.0.1", 1); },
         CYNOR_E_STATUS1_OR_BAD_NAME, "`handle` is NULL"},
        {"shorthand address", [&] { return CYNOROpenChannel(&handle, "127.1", 4001); },
         CYNOR_E_IO_FAILED, "address '127.1' is not four dotted decimal parts"},
        {"host name, as written", [&] { return CYNOROpenChannel(&handle, "localhost", 4001); },
         CYNOR_E_IO_FAILED, "address 'localhost' is not four dotted decimal parts"},
        {"leading zero", [&] { return CYNOROpenChannel(&handle, "127.0.0.010", 4001); },
         CYNOR_E_IO_FAILED, "no leading zeros"},
        {"refused connection", [&] { return CYNOROpenChannel(&handle, "127.0.0.1", refusing); },
         CYNOR_E_IO_FAILED, refusedAt + ": connection refused"},
        {"address too long", [&] { return CYNOROpenChannel(&handle, "127.000000.0.1.12345", 1); },
         CYNOR_E_STATUS1_OR_BAD_NAME, "longer than 19 characters"},
        {"port name without digit", [&] { return CYNOROpenChannel(&handle, "COMX", 9600); },
         CYNOR_E_STATUS1_OR_BAD_NAME, "'COMX' has no digit after COM"},
        {"port that names no port", [&] { return CYNOROpenChannel(&handle, "COM0", 9600); },
         CYNOR_E_OPEN_FAILED, "names no serial port"},
        {"close of a handle never issued", [] { return qelCloseChannel(kNeverIssued); },
         CYNOR_E_BAD_HANDLE, "handle 1279 names no open channel"},
        {"raw read without a length", [&] { return CYNORReadData(1, buffer.data(), nullptr, 10); },
         CYNOR_E_STATUS1_OR_BAD_NAME, "`length` is NULL"},
        {"raw write of a negative length",
         [&] { return CYNORWriteData(1, buffer.data(), -3, nullptr, 0); }, CYNOR_E_PAYLOAD_TOO_LONG,
         "length of -3 is negative"},
        {"mapping COM 0", [] { return CYNORMapSerialPort(0, "/dev/null"); },
         CYNOR_E_STATUS1_OR_BAD_NAME, "COM0 cannot be mapped"},
    });
}

TEST(LastErrorText, NamesTheCauseOfEachTransactionFailure) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    Session node(Transport::Tcp);
    ASSERT_TRUE(node.ready());
    node.sim().node(kNode);
    node.spoilReplies(kSilentCommand, silentFault());
    std::array<unsigned char, 65536> reply{};
    // A capacity of 0 does not mean a buffer without room: the last row passes it and must
    // succeed, while the same echo command with 12 must fail.
    const auto nodeRead = [&](std::uint8_t command, int capacity = 0) {
        int length = capacity;
        return qelHWReadCommand(node.handle(), kNode, command, nullptr, 0, reply.data(), &length,
                                100);
    };
    // The detail is received but dropped, since the rows look for it in the text.
    const auto gcuSet = [&](std::uint8_t command) {
        int length = 0;
        int detail = 0;
        return vqQEL412Set(t.handle(), command, nullptr, 0, reply.data(), &length, &detail, 100);
    };
    // Longer than the 65535 bytes stated in the payload row, so that even a call that read the
    // payload would stay inside the vector. 65535 is the first length over the limit of 65534.
    const std::vector<unsigned char> tooLong(70000);
    // The success row has to follow a failure: only then does its empty text show that a success
    // clears what the row before left.
    expectCauses({
        {"read the terminal leaves unanswered", [&] { return nodeRead(kSilentCommand); },
         CYNOR_E_TIMEOUT, "the read did not complete within 100 ms"},
        {"reply longer than the capacity", [&] { return nodeRead(kEchoCommand, 12); },
         CYNOR_E_CRC_OR_STATUS2, "capacity of 12 bytes"},
        {"reply with a wrong CRC",
         [&] {
             node.spoilReplies(kSpoiledCommand, wrongCrcFault());
             return nodeRead(kSpoiledCommand);
         },
         CYNOR_E_CRC_OR_STATUS2, "CRC never matched"},
        {"reply of 12 bytes",
         [&] {
             // Twelve bytes that do end in 0x03, one short of the 13 the text names, so the end
             // byte is not what gets reported.
             t.scriptReply(kSpoiledCommand, fromHex("19 00 01 00 00 00 02 00 FF 00 00 03"));
             return gcuSet(kSpoiledCommand);
         },
         CYNOR_E_SHORT_REPLY, "reply of 12 bytes is shorter than 13 bytes"},
        {"reply without its end byte",
         [&] {
             // The second argument puts 0x55 where the end byte 0x03 belongs.
             node.scriptReply(0x37, withTrailer(fromHex("19 00 02 00 00 00 00 00 01 00"), 0x55));
             return nodeRead(0x37);
         },
         CYNOR_E_NO_END_BYTE, "ends in 0x55, not the end byte 0x03"},
        {"status 1 with its detail",
         [&] {
             // The two bytes of the detail differ, so a swapped order would read 0x0B0A and fail
             // the row.
             t.failNextWithDetail(0x35, 0x0A0B);
             return gcuSet(0x35);
         },
         CYNOR_E_STATUS1_OR_BAD_NAME, "status 1 with error detail 0x0A0B"},
        {"status 3",
         [&] {
             t.failNext(0x36, 3);
             return gcuSet(0x36);
         },
         CYNOR_E_STATUS3, "the terminal answered status 3"},
        {"payload too long",
         [&] {
             int length = 0;
             return vqQEL412Set(t.handle(), 1, tooLong.data(), 65535, reply.data(), &length,
                                nullptr, 100);
         },
         CYNOR_E_PAYLOAD_TOO_LONG, "65535 bytes is longer than the 65534"},
        {"user id too long",
         [&] {
             // Nine characters, one over the limit. The text counts records from 0, so the only
             // record is user 0.
             const CYNORUserInputRecord user{"123456789", {0, 0}, "ANN"};
             return vqQEL412InsertMultiUserRecord(t.handle(), 8, 8, 1, &user, nullptr, 100);
         },
         CYNOR_E_USER_ID_TOO_LONG, "user 0: the id has 9 characters, more than 8"},
        {"dump into a folder that does not exist",
         [&] {
             return vqQEL412DumpFile(t.handle(), "/nonexistent-folder/dump.bin", nullptr,
                                     kTimeoutMs);
         },
         CYNOR_E_INPUT_FILE, "/nonexistent-folder/dump.bin"},
        {"read the terminal answers", [&] { return nodeRead(kEchoCommand); }, CYNOR_OK, ""},
    });
}

TEST(LastErrorText, SettingTheUnitAddressClearsIt) {
    ASSERT_EQ(qelCloseChannel(kNeverIssued), CYNOR_E_BAD_HANDLE);
    // Without a text to begin with, the empty one expected below would prove nothing.
    ASSERT_STRNE(CYNORLastErrorText(), "");
    // The return value is the address just set, not a result code.
    EXPECT_EQ(vqSetGcuID(7), 7);
    EXPECT_STREQ(CYNORLastErrorText(), "");
    // Leaves address 1 instead of 7 for the tests that run later in this process.
    vqSetGcuID(1);
}

TEST(LastErrorText, EachThreadHasItsOwn) {
    ASSERT_EQ(qelCloseChannel(kNeverIssued), CYNOR_E_BAD_HANDLE);
    // Differs from the empty text, so the check fails if the other thread never stored anything.
    std::string seenElsewhere = "unset";
    // The text is copied while its thread still runs, and the join makes the copy visible here.
    std::thread other([&] { seenElsewhere = CYNORLastErrorText(); });
    other.join();
    EXPECT_EQ(seenElsewhere, "");
    // The other thread's look at its own text must not have cleared this one's.
    EXPECT_STRNE(CYNORLastErrorText(), "");
}

}  // namespace
