// A terminal that closes its TCP connection instead of answering: every transaction kind fails
// with the result it always had, and the cause says that the terminal closed the connection.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "cynor.h"
#include "support/gcu_calls.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Family;

constexpr std::uint8_t kCommand = 0x7E;
constexpr const char* kClosedText = "the terminal closed the connection";

struct ClosedCase {
    const char* name;
    Family family;
    int result;
    std::function<int(int handle)> call;
};

int nodeRead(int handle) {
    std::array<unsigned char, 277> reply{};
    int length = 0;
    return qelHWReadCommand(handle, kNode, kCommand, nullptr, 0, reply.data(), &length, kTimeoutMs);
}

int nodePoll(int handle) {
    std::array<unsigned char, 257> reply{};
    int length = 0;
    return qelPollingCommand(handle, kNode, kCommand, reply.data(), &length, kTimeoutMs);
}

TEST(EngineClosedConnection, TheCauseNamesTheTerminalsClose) {
    const ClosedCase cases[] = {
        {"node read", Family::Node, CYNOR_E_CRC_OR_STATUS2, nodeRead},
        {"node polling", Family::Node, CYNOR_E_CRC_OR_STATUS2, nodePoll},
        {"gcu set", Family::Gcu, CYNOR_E_SHORT_REPLY,
         [](int handle) {
             GcuCall call;
             return gcuSet(handle, kCommand, counting(4), call);
         }},
        {"gcu polling", Family::Gcu, CYNOR_E_CRC_OR_STATUS2,
         [](int handle) {
             GcuCall call;
             return gcuPoll(handle, kCommand, call);
         }},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(Transport::Tcp, c.family);
        ASSERT_TRUE(session.ready());
        sim::Fault close;
        close.closeConnection = true;
        session.spoilReplies(kCommand, close);
        EXPECT_EQ(c.call(session.handle()), c.result);
        EXPECT_EQ(std::string(CYNORLastErrorText()).rfind(kClosedText, 0), 0u)
            << CYNORLastErrorText();
    }
}

}  // namespace
}  // namespace cynor::test
