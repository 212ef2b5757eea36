#include "support/hostile_channel.h"

#include "cynor.h"
#include "support/session.h"

namespace cynor::test {

void HostileTcpChannel::openHostile(sim::Hostility hostility, const sim::HostileOptions& options) {
    terminal_.emplace(hostility, options);
    ASSERT_EQ(CYNOROpenChannel(&handle_, "127.0.0.1", terminal_->listenTcp()), 0);
    applyTestPacing(handle_);
}

void HostileTcpChannel::TearDown() {
    if (handle_ != 0) {
        EXPECT_EQ(CYNORCloseChannel(handle_), 0);
    }
}

}  // namespace cynor::test
