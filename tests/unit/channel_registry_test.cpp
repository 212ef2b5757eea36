// The channel tables: handle decoding and slot allocation up to a full table, without any
// port behind the slots.
#include <gtest/gtest.h>

#include <vector>

#include "channel/registry.h"
#include "cynor.h"

namespace {

using namespace cynor::channel;

// Stand-in port words: the registry stores them and never uses them.
constexpr cynor::platform::NativeHandle kPortBase = 0x5000;

struct TableCase {
    const char* name;
    ChannelKind kind;
    int firstHandle;
    // One less than the table holds, because slot 0 is not handed out: TCP handles are 256 + slot
    // and start at 257.
    std::size_t usableSlots;
};

TEST(ChannelTables, FillEveryUsableSlotThenRefuseWithoutTouchingTheOthers) {
    const TableCase cases[] = {
        {"serial", ChannelKind::Serial, 1, kSerialSlots - 1},
        {"tcp", ChannelKind::Tcp, 257, kTcpSlots - 1},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Handle> handles;
        for (std::size_t i = 0; i < c.usableSlots; ++i) {
            Handle handle = -1;
            ASSERT_EQ(allocateChannelSlot(c.kind, kPortBase + i, handle), CYNOR_OK);
            ASSERT_EQ(handle, c.firstHandle + static_cast<int>(i));
            handles.push_back(handle);
        }
        // A value no allocation returns, so any write to the output on refusal would show.
        Handle untouched = -7;
        EXPECT_EQ(allocateChannelSlot(c.kind, kPortBase + 9999, untouched), CYNOR_E_OPEN_FAILED);
        EXPECT_EQ(untouched, -7);
        // The table's neighbours name no channel.
        for (const Handle outside : {0, 128, 256, 1280}) {
            EXPECT_FALSE(lookupChannel(outside).has_value()) << outside;
        }
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const auto channel = lookupChannel(handles[i]);
            ASSERT_TRUE(channel.has_value());
            EXPECT_EQ(channel->kind, c.kind);
            // Each slot must still hold its own port word after the refused allocation, whose word
            // was kPortBase + 9999.
            EXPECT_EQ(channel->port, kPortBase + i);
            // The tables are shared by the whole process. The next test counts on an empty TCP
            // table when it expects handle 258 for its second channel.
            releaseChannelSlot(c.kind, channel->slot);
        }
        for (const Handle handle : handles) {
            EXPECT_FALSE(lookupChannel(handle).has_value());
        }
    }
}

TEST(ChannelTables, LowestFreeSlotIsTakenAndOnlyLow16BitsCount) {
    Handle first = 0;
    Handle second = 0;
    Handle third = 0;
    ASSERT_EQ(allocateChannelSlot(ChannelKind::Tcp, kPortBase + 1, first), CYNOR_OK);
    ASSERT_EQ(allocateChannelSlot(ChannelKind::Tcp, kPortBase + 2, second), CYNOR_OK);
    ASSERT_EQ(allocateChannelSlot(ChannelKind::Tcp, kPortBase + 3, third), CYNOR_OK);
    EXPECT_EQ(second, 258);
    // Frees the middle one of slots 1, 2 and 3. The next allocation must fill that gap and return
    // 256 + 2 = 258 rather than go on to slot 4.
    releaseChannelSlot(ChannelKind::Tcp, 2);
    Handle again = 0;
    ASSERT_EQ(allocateChannelSlot(ChannelKind::Tcp, kPortBase + 4, again), CYNOR_OK);
    EXPECT_EQ(again, 258);

    // 0x30000 + 258 is 0x30102; its low 16 bits are 0x0102 = 258, so it names the same channel in
    // slot 2.
    const auto aliased = lookupChannel(0x30000 + 258);
    ASSERT_TRUE(aliased.has_value());
    EXPECT_EQ(aliased->port, kPortBase + 4);
    EXPECT_EQ(aliased->slot, 2u);
    for (const std::size_t slot : {1u, 2u, 3u}) {
        releaseChannelSlot(ChannelKind::Tcp, slot);
    }
}

}  // namespace
