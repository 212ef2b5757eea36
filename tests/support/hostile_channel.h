// A fixture of one hostile terminal and one TCP channel to it, opened with the tests' pacing
// and closed when the test ends: what the fault and hostile suites start from.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "hostile_terminal.h"

namespace cynor::test {

class HostileTcpChannel : public testing::Test {
protected:
    // Serves the behaviour with the options and opens the channel to it.
    void openHostile(sim::Hostility hostility, const sim::HostileOptions& options);
    void TearDown() override;

    std::optional<sim::HostileTerminal> terminal_;
    int handle_ = 0;
};

}  // namespace cynor::test
