// QEL437 events: status byte, code B, two zero bytes, packed timestamp (4 bytes, low byte
// first), code A, text.
#include "event_model.h"

namespace cynor::sim {
namespace {

class Qel437 final : public EventModel {
public:
    GcuModel model() const override { return GcuModel::Qel437; }
    std::uint16_t number() const override { return 437; }
    std::size_t fixedSize() const override { return kText; }
    void putFields(const GcuEvent& event, std::span<std::uint8_t> out) const override {
        out[kStatus] = event.status;
        out[kCodeB] = event.codeB;
        putLe32(out, kTimestamp, event.timestamp);
        out[kCodeA] = event.codeA;
    }

private:
    static constexpr std::size_t kStatus = 0;
    static constexpr std::size_t kCodeB = 1;
    static constexpr std::size_t kTimestamp = 4;
    static constexpr std::size_t kCodeA = 8;
    static constexpr std::size_t kText = 9;
};

}  // namespace

const EventModel& qel437Events() {
    static const Qel437 model;
    return model;
}

}  // namespace cynor::sim
