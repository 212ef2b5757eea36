// QEL412 events: packed timestamp (4 bytes, low byte first), status byte, code byte (code A in
// bits 4-7, code B in bits 0-3), text.
#include "event_model.h"

namespace cynor::sim {
namespace {

class Qel412 final : public EventModel {
public:
    GcuModel model() const override { return GcuModel::Qel412; }
    std::uint16_t number() const override { return 412; }
    std::size_t fixedSize() const override { return kText; }
    void putFields(const GcuEvent& event, std::span<std::uint8_t> out) const override {
        putLe32(out, kTimestamp, event.timestamp);
        out[kStatus] = event.status;
        out[kCodes] = static_cast<std::uint8_t>(((event.codeA & 0x0F) << 4) | (event.codeB & 0x0F));
    }

private:
    static constexpr std::size_t kTimestamp = 0;
    static constexpr std::size_t kStatus = 4;
    static constexpr std::size_t kCodes = 5;
    static constexpr std::size_t kText = 6;
};

}  // namespace

const EventModel& qel412Events() {
    static const Qel412 model;
    return model;
}

}  // namespace cynor::sim
