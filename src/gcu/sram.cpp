#include "gcu/sram.h"

#include "cynor.h"
#include "common/arguments.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kDoorAndSramCommand = 37;
constexpr std::uint32_t kSramAddressMask = 0xFFFF;

bool fitsOneExchange(const SramChunk& chunk) {
    return chunk.data.size() + kSramChunkHeader <= kMaxSetPayload;
}

}  // namespace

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
    writer.putLe16(static_cast<std::uint16_t>(chunk.data.size()));
    writer.put(chunk.data);
    return payload;
}

int writeSram(const Call& call, std::uint32_t address, ConstBytes data) {
    const SramPlan plan = planSramWrite(address, data);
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

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412WriteSRAM(int handle, int address, const unsigned char* data,
                                           int dataLength, int* errorDetail,
                                           unsigned int timeoutMs) noexcept {
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(data, dataLength, bytes); refused != 0) {
        return refused;
    }
    return cynor::gcu::writeSram(
        cynor::gcu::Call{handle, cynor::IntOutput(errorDetail), timeoutMs},
        static_cast<std::uint32_t>(address), bytes);
}

}  // extern "C"
