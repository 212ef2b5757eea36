// The TCP open paths over the in-memory platform, failing where a real socket seldom can: the
// socket cannot be created, the local bind fails, the connection fails, times out, its wait
// fails, or the terminal closes it during the probe. Each open gives its result with the cause,
// takes no slot of the channel table and leaves no connection, and the next open succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

using platform::ConnectOutcome;

constexpr int kFirstTcpHandle = 257;
constexpr unsigned kConnectTimeoutMs = 700;
constexpr int kLocalPort = 4100;

int openPlain(int& handle) { return CYNOROpenChannel(&handle, kAddress, kPort); }
int openBound(int& handle) {
    return vqOpenChannelEX2(&handle, kAddress, kPort, 1, "127.0.0.1", kLocalPort,
                            kConnectTimeoutMs);
}
int openProbed(int& handle) {
    return vqOpenChannelEX2(&handle, kAddress, kPort, 2, nullptr, 0, kConnectTimeoutMs);
}

struct Case {
    const char* what;
    std::function<void(memory::Peer&)> fail;
    int (*open)(int& handle);
    int result;
    const char* cause;
    std::uint64_t leastMs;  // virtual time the open takes at least
};

class OpenFailures : public testing::Test {
protected:
    void SetUp() override { memory::reset(); }
    void TearDown() override { memory::reset(); }
};

TEST_F(OpenFailures, EachFailureTakesNoSlotAndLeavesNoConnection) {
    const Case cases[] = {
        {"no socket", [](memory::Peer&) { memory::failNextSocket(); }, openPlain,
         CYNOR_E_OPEN_FAILED, "cannot create a memory socket", 0},
        {"bind refused", [](memory::Peer&) { memory::failNextBind(); }, openBound,
         CYNOR_E_BIND_FAILED, "cannot bind to 127.0.0.1:4100", 0},
        {"connection refused", [](memory::Peer& p) { p.failConnect(ConnectOutcome::Failed); },
         openPlain, CYNOR_E_IO_FAILED, "connect to 127.0.0.1:4001: scripted failure", 0},
        {"connect timed out", [](memory::Peer& p) { p.failConnect(ConnectOutcome::TimedOut); },
         openBound, CYNOR_E_TIMEOUT, "scripted failure", kConnectTimeoutMs},
        {"wait failed", [](memory::Peer& p) { p.failConnect(ConnectOutcome::WaitFailed); },
         openPlain, CYNOR_E_WAIT_FAILED, "", 0},
        {"closed in the probe", [](memory::Peer& p) { p.failConnect(ConnectOutcome::PeerClosed); },
         openProbed, CYNOR_E_PEER_CLOSED, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory::reset();
        memory::Peer peer = memory::tcpPeer(kAddress, kPort);
        c.fail(peer);
        int handle = -7;
        const std::uint64_t start = memory::now();
        EXPECT_EQ(c.open(handle), c.result);
        EXPECT_GE(memory::now() - start, c.leastMs);
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause, "");
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        EXPECT_EQ(handle, -7) << "no handle is written";
        EXPECT_FALSE(peer.connected());
        EXPECT_EQ(memory::mutexWaits(), 0u) << "the channel table is not reached";
        // The failure was used up: the same open now succeeds, in the first slot.
        ASSERT_EQ(c.open(handle), CYNOR_OK) << CYNORLastErrorText();
        EXPECT_EQ(handle, kFirstTcpHandle);
        EXPECT_TRUE(peer.connected());
        EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
    }
}

}  // namespace
}  // namespace cynor::seamtest
