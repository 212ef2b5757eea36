// The memory request of the memory commands.
#include <gtest/gtest.h>

#include "node/memory_request.h"

namespace cynor::node {
namespace {

TEST(NodeMemoryRequest, SendsSixteenAddressBitsAndTheCountByte) {
    EXPECT_EQ(makeMemoryRequest(0x12345, 256), (MemoryRequest{0x45, 0x23, 0x00, 0x00}));
    EXPECT_EQ(makeMemoryRequest(0x0000, 10), (MemoryRequest{0x00, 0x00, 0x00, 0x0A}));
    EXPECT_EQ(makeMemoryRequest(0xFFFF, 255), (MemoryRequest{0xFF, 0xFF, 0x00, 0xFF}));
}

}  // namespace
}  // namespace cynor::node
