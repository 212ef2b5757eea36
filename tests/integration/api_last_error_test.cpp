// The calling thread's last-error text as every export leaves it: the cause of a failure, empty
// after a success, untouched by the texts' own exports; vqSetGcuID, which returns no result
// code, clears it. Against the simulator over loopback TCP.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "cynor.h"
#include "frame/crc.h"
#include "support/bytes.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using cynor::sim::Family;

constexpr int kNode = 2;
constexpr std::uint8_t kSilentCommand = 0x33;
constexpr int kNeverIssued = 1279;

// What the text says when no more particular cause was noted.
std::string meaningOf(int code) {
    return std::string(CYNORResultText(code)) + " (result " + std::to_string(code) + ")";
}

TEST(LastErrorText, FollowsEachExportsResult) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.spoilReplies(kSilentCommand, silentFault());
    std::array<unsigned char, 65536> reply{};

    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
    };
    const Case cases[] = {
        {"open without a handle output", [] { return CYNOROpenChannel(nullptr, "127.0.0.1", 1); },
         CYNOR_E_STATUS1_OR_BAD_NAME},
        {"close of a handle never issued", [] { return qelCloseChannel(kNeverIssued); },
         CYNOR_E_BAD_HANDLE},
        {"raw read without a length",
         [&] { return CYNORReadData(t.handle(), reply.data(), nullptr, 10); },
         CYNOR_E_STATUS1_OR_BAD_NAME},
        {"set over a handle never issued",
         [&] {
             int length = 16;
             return vqQEL412Set(kNeverIssued, 1, nullptr, 0, reply.data(), &length, nullptr, 10);
         },
         CYNOR_E_BAD_HANDLE},
        {"read the terminal leaves unanswered",
         [&] {
             int length = 0;
             return qelHWReadCommand(t.handle(), kNode, kSilentCommand, nullptr, 0, reply.data(),
                                     &length, 50);
         },
         CYNOR_E_TIMEOUT},
        {"read the terminal answers",
         [&] {
             int length = 0;
             return qelHWReadCommand(t.handle(), kNode, 0x21, nullptr, 0, reply.data(), &length,
                                     kTimeoutMs);
         },
         CYNOR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.call(), c.result);
        const std::string expected = c.result == CYNOR_OK ? "" : meaningOf(c.result);
        EXPECT_EQ(CYNORLastErrorText(), expected);
        // Reading the texts is no export call of its own.
        CYNORResultText(CYNOR_E_NO_DATA);
        CYNORVersion();
        EXPECT_EQ(CYNORLastErrorText(), expected);
    }
}

TEST(LastErrorText, SettingTheUnitAddressClearsIt) {
    ASSERT_EQ(qelCloseChannel(kNeverIssued), CYNOR_E_BAD_HANDLE);
    ASSERT_STRNE(CYNORLastErrorText(), "");
    EXPECT_EQ(vqSetGcuID(7), 7);
    EXPECT_STREQ(CYNORLastErrorText(), "");
    vqSetGcuID(1);
}

}  // namespace
