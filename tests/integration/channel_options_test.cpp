// Channel options through their exports: refusals, defaults, the unit address each channel's
// GCU-addressed frames carry, and a slot that forgets its options at close.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cynor.h"
#include "simulator.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Family;

struct Refusal {
    const char* name;
    int option;
    int value;
};

constexpr Refusal kRefusals[] = {
    {"unknown option 0", 0, 0},
    {"unknown option 4", 4, 0},
    {"unit address below -1", CYNOR_OPTION_UNIT_ADDRESS, -2},
    {"unit address above 65535", CYNOR_OPTION_UNIT_ADDRESS, 65536},
    {"pacing -1", CYNOR_OPTION_PACING, -1},
    {"pacing 2", CYNOR_OPTION_PACING, 2},
    {"gap -1", CYNOR_OPTION_GAP_MS, -1},
    {"gap 1001", CYNOR_OPTION_GAP_MS, 1001},
};

constexpr std::array kOptions = {CYNOR_OPTION_UNIT_ADDRESS, CYNOR_OPTION_PACING,
                                 CYNOR_OPTION_GAP_MS};
constexpr std::array kDefaults = {CYNOR_UNIT_ADDRESS_PROCESS_WIDE, CYNOR_PACING_PRESCRIBED,
                                  CYNOR_DEFAULT_GAP_MS};

void expectDefaults(int handle) {
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        int value = 12345;
        ASSERT_EQ(CYNORGetChannelOption(handle, kOptions[i], &value), CYNOR_OK);
        EXPECT_EQ(value, kDefaults[i]) << "option " << kOptions[i];
    }
}

using ChannelOptions = GcuExports;

TEST_F(ChannelOptions, RefusalsChangeNothing) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(CYNORSetChannelOption(handle(), refusal.option, refusal.value),
                  CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_NE(std::string(CYNORLastErrorText()), "");
    }
    int value = 12345;
    EXPECT_EQ(CYNORGetChannelOption(handle(), 0, &value), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(CYNORGetChannelOption(handle(), CYNOR_OPTION_PACING, nullptr),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(value, 12345);
    expectDefaults(handle());
}

TEST_F(ChannelOptions, NoChannelIs1004) {
    int value = 12345;
    for (const int handle : {0, 128, 256, 1279, 77}) {
        EXPECT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, 1), CYNOR_E_BAD_HANDLE);
        EXPECT_EQ(CYNORGetChannelOption(handle, CYNOR_OPTION_PACING, &value), CYNOR_E_BAD_HANDLE);
    }
    EXPECT_EQ(value, 12345);
}

TEST_F(ChannelOptions, ValuesRoundTripAtTheirLimits) {
    const std::array<std::array<int, 2>, 7> settings = {{{CYNOR_OPTION_UNIT_ADDRESS, 0},
                                                         {CYNOR_OPTION_UNIT_ADDRESS, 65535},
                                                         {CYNOR_OPTION_UNIT_ADDRESS, -1},
                                                         {CYNOR_OPTION_PACING, CYNOR_PACING_REPLY},
                                                         {CYNOR_OPTION_GAP_MS, 0},
                                                         {CYNOR_OPTION_GAP_MS, 1000},
                                                         {CYNOR_OPTION_PACING, 0}}};
    for (const auto& [option, value] : settings) {
        ASSERT_EQ(CYNORSetChannelOption(handle(), option, value), CYNOR_OK);
        int read = 12345;
        ASSERT_EQ(CYNORGetChannelOption(handle(), option, &read), CYNOR_OK);
        EXPECT_EQ(read, value) << "option " << option;
    }
}

// Two channels to one simulator, each with its own unit address, while the process-wide address
// names neither: each frame carries its channel's address and reaches that terminal.
TEST(ChannelUnitAddress, EachChannelsFramesCarryItsAddress) {
    sim::Simulator simulator;
    simulator.gcu(5);
    simulator.gcu(6);
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, Family::Gcu);
    ASSERT_NE(port, 0);
    int first = 0;
    int second = 0;
    ASSERT_EQ(vqOpenChannel(&first, "127.0.0.1", port), CYNOR_OK);
    ASSERT_EQ(vqOpenChannel(&second, "127.0.0.1", port), CYNOR_OK);
    ASSERT_EQ(CYNORSetChannelOption(first, CYNOR_OPTION_UNIT_ADDRESS, 5), CYNOR_OK);
    ASSERT_EQ(CYNORSetChannelOption(second, CYNOR_OPTION_UNIT_ADDRESS, 6), CYNOR_OK);
    vqSetGcuID(9);
    for (const int handle : {first, second, first}) {
        unsigned char info[16] = {};
        int count = 0;
        int detail = 0;
        EXPECT_EQ(vqQEL412GetInfo(handle, info, &count, &detail, kTimeoutMs), CYNOR_OK);
    }
    // Back to the process-wide address: unit 9 does not exist, so no reply comes.
    ASSERT_EQ(CYNORSetChannelOption(second, CYNOR_OPTION_UNIT_ADDRESS, -1), CYNOR_OK);
    unsigned char info[16] = {};
    int count = 0;
    int detail = 0;
    EXPECT_EQ(vqQEL412GetInfo(second, info, &count, &detail, 50), CYNOR_E_TIMEOUT);
    vqSetGcuID(1);

    const auto requests = simulator.receivedRequests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0].address, 5);
    EXPECT_EQ(requests[1].address, 6);
    EXPECT_EQ(requests[2].address, 5);
    EXPECT_EQ(requests[3].address, 9);
    EXPECT_EQ(vqCloseChannel(first), CYNOR_OK);
    EXPECT_EQ(vqCloseChannel(second), CYNOR_OK);
}

TEST(ChannelSlot, ANewChannelInTheSlotStartsFromTheDefaults) {
    sim::Simulator simulator;
    simulator.gcu(1);
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, Family::Gcu);
    int handle = 0;
    ASSERT_EQ(vqOpenChannel(&handle, "127.0.0.1", port), CYNOR_OK);
    ASSERT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_UNIT_ADDRESS, 77), CYNOR_OK);
    ASSERT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY), CYNOR_OK);
    ASSERT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_GAP_MS, 0), CYNOR_OK);
    ASSERT_EQ(vqCloseChannel(handle), CYNOR_OK);
    int again = 0;
    ASSERT_EQ(vqOpenChannel(&again, "127.0.0.1", port), CYNOR_OK);
    ASSERT_EQ(again, handle) << "the lowest free slot is reused";
    expectDefaults(again);
    EXPECT_EQ(vqCloseChannel(again), CYNOR_OK);
}

}  // namespace
}  // namespace cynor::test
