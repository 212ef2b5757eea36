/*
 * Writes a block to SRAM by planning one or two chunks, checking that they fit, then sending them
 * in address order. The plan holds views of the caller's data, which must stay alive until the
 * last chunk is packed.
 */
#include "gcu/sram.h"

#include "cynor.h"
#include "gcu/door_and_sram.h"

namespace cynor::gcu {
namespace {

constexpr std::uint32_t kSramAddressMask = 0xFFFF;

bool fitsOneExchange(const SramChunk& chunk) {
    return chunk.data.size() + kSramChunkHeader <= kMaxSetPayload;
}

}  // namespace

// Example: 300 bytes at 0x1FF80 become 244 bytes at 0xFF80 and 56 at 0x10074; the mask applies to
// the start only. Empty data still gives one chunk, with count 0.
SramPlan planSramWrite(std::uint32_t address, ConstBytes data) {
    SramPlan plan;
    plan.first.address = address & kSramAddressMask;
    if (data.size() <= kSramFirstChunk) {
        plan.first.data = data;
        return plan;
    }
    plan.split = true;
    plan.first.data = data.first(kSramFirstChunk);
    plan.second.address = plan.first.address + static_cast<std::uint32_t>(kSramFirstChunk);
    plan.second.data = data.subspan(kSramFirstChunk);
    return plan;
}

std::vector<std::uint8_t> sramChunkPayload(const SramChunk& chunk) {
    std::vector<std::uint8_t> payload(kSramChunkHeader + chunk.data.size());
    ByteWriter writer(payload);
    writer.put(kSramSubCode);
    writer.putLe32(chunk.address);
    // The count fits 16 bits because writeSram has already refused chunks above the exchange
    // limit.
    writer.putLe16(static_cast<std::uint16_t>(chunk.data.size()));
    writer.put(chunk.data);
    return payload;
}

int writeSram(const Call& call, std::uint32_t address, ConstBytes data) {
    const SramPlan plan = planSramWrite(address, data);
    // Both chunks are checked before the first is sent, so an oversized write cannot stop halfway.
    if (!fitsOneExchange(plan.first) || (plan.split && !fitsOneExchange(plan.second))) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    const int result = runSet(call, kDoorAndSramCommand, sramChunkPayload(plan.first));
    if (result != CYNOR_OK || !plan.split) {
        return result;
    }
    return runSet(call, kDoorAndSramCommand, sramChunkPayload(plan.second));
}

}  // namespace cynor::gcu
