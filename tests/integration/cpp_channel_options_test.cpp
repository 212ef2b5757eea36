// The C++ layer's channel options: the unit address belongs to the channel, so GcuTerminals on
// different channels run on different threads at once, each frame carrying its own address;
// pacing and gap set and read back, refusals as the exports give them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "cynor.hpp"
#include "simulator.h"

namespace {

using cynor::Channel;
using cynor::Error;
using cynor::GcuTerminal;
using cynor::Milliseconds;
using cynor::Pacing;
namespace sim = cynor::sim;

TEST(CppChannelOptions, SetAndReadBackWithRefusals) {
    sim::Simulator simulator;
    simulator.gcu(1);
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
    ASSERT_NE(port, 0);
    const Channel channel = Channel::tcp("127.0.0.1", port);
    EXPECT_EQ(channel.unitAddress(), CYNOR_UNIT_ADDRESS_PROCESS_WIDE);
    EXPECT_EQ(channel.pacing(), Pacing::Prescribed);
    EXPECT_EQ(channel.gap(), Milliseconds(CYNOR_DEFAULT_GAP_MS));

    channel.setUnitAddress(0x1234);
    channel.setPacing(Pacing::Reply);
    channel.setGap(Milliseconds(0));
    EXPECT_EQ(channel.unitAddress(), 0x1234);
    EXPECT_EQ(channel.pacing(), Pacing::Reply);
    EXPECT_EQ(channel.gap(), Milliseconds(0));

    struct Refusal {
        const char* name;
        std::function<void()> call;
        int code;
    };
    const Channel closed;
    const Refusal refusals[] = {
        {"address above 65535", [&] { channel.setUnitAddress(65536); }, 1001},
        {"address below -1", [&] { channel.setUnitAddress(-2); }, 1001},
        {"gap above the largest", [&] { channel.setGap(Milliseconds(CYNOR_MAX_GAP_MS + 1)); },
         1001},
        {"negative gap", [&] { channel.setGap(Milliseconds(-1)); }, 1001},
        {"closed channel", [&] { closed.setPacing(Pacing::Reply); }, 1004},
        {"closed channel read", [&] { (void)closed.unitAddress(); }, 1004},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        try {
            refusal.call();
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), refusal.code) << error.what();
        }
    }
    // Nothing changed by the refusals.
    EXPECT_EQ(channel.unitAddress(), 0x1234);
    EXPECT_EQ(channel.gap(), Milliseconds(0));
}

// 64 threads, each with its own channel and a GcuTerminal of its own unit address, all at once
// against one simulator: every frame the simulator receives on a connection carries the address
// of that connection's terminal, and the process-wide address is never touched.
TEST(CppChannelOptions, SixtyFourThreadsOnSixtyFourChannelsWithTheirOwnAddresses) {
    constexpr int kThreads = 64;
    constexpr int kCallsEach = 6;
    constexpr int kFirstAddress = 0x0200;
    sim::Simulator simulator;
    for (int i = 0; i < kThreads; ++i) simulator.gcu(static_cast<std::uint16_t>(kFirstAddress + i));
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
    ASSERT_NE(port, 0);
    vqSetGcuID(7);  // a process-wide address no terminal has

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            try {
                const Channel channel = Channel::tcp("127.0.0.1", port);
                channel.setPacing(Pacing::Reply);
                const GcuTerminal gcu(channel, kFirstAddress + i);
                for (int call = 0; call < kCallsEach; ++call) {
                    gcu.initialize(i);  // the value names the thread
                    (void)gcu.readParameters();
                }
            } catch (const std::exception& error) {
                ++failures;
                ADD_FAILURE() << "thread " << i << ": " << error.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    std::map<std::uint16_t, int> framesPerAddress;
    for (const sim::Request& request : simulator.receivedRequests()) {
        ASSERT_EQ(request.family, sim::Family::Gcu);
        ++framesPerAddress[request.address];
        if (request.command == 3) {  // the initial command: its payload names the thread
            ASSERT_EQ(request.payload.size(), 1u);
            EXPECT_EQ(request.address, kFirstAddress + request.payload[0])
                << "a frame carried another channel's address";
        }
    }
    ASSERT_EQ(framesPerAddress.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [address, frames] : framesPerAddress) {
        EXPECT_EQ(frames, 2 * kCallsEach) << "unit " << address;
        EXPECT_EQ(simulator.gcu(address).initialValue(),
                  std::optional<std::uint8_t>(static_cast<std::uint8_t>(address - kFirstAddress)));
    }
    vqSetGcuID(1);
}

}  // namespace
