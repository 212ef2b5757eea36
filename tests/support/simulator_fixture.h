// The simulator in this process with node terminal 1 and GCU terminal 1, each family on a
// loopback TCP port of its own: what the suites of the C++ layer and of the tool talk to; and
// the same with a channel of the C++ layer open to each port.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "cynor.hpp"
#include "simulator.h"

namespace cynor::test {

class SimulatorFixture : public testing::Test {
protected:
    // Makes the two terminals (a test that addresses another one makes it) and listens for
    // each family on a free port; fails the test when a port cannot be had.
    void SetUp() override;

    sim::Simulator sim_;
    std::uint16_t nodePort_ = 0;
    std::uint16_t gcuPort_ = 0;
};

class SimulatorChannelsFixture : public SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        if (HasFatalFailure()) return;
        nodeChannel_ = Channel::tcp("127.0.0.1", nodePort_);
        gcuChannel_ = Channel::tcp("127.0.0.1", gcuPort_);
    }

    Channel nodeChannel_;
    Channel gcuChannel_;
};

}  // namespace cynor::test
