#include "gcu_events.h"

#include <algorithm>

#include "event_model.h"
#include "frame/frame_layout.h"

namespace cynor::sim {
namespace {

// Control payloads: sub-command byte, then its fields.
constexpr std::size_t kControlEventTimestamp = 1;
constexpr std::size_t kControlEventStatus = 5;
constexpr std::size_t kControlEventCodeA = 6;
constexpr std::size_t kControlEventCodeB = 7;
constexpr std::size_t kControlEventText = 8;
constexpr std::size_t kControlModelSize = 3;

// The size of a polling reply carrying the events, in the form the reply builder gives it.
std::size_t replySize(std::size_t events, std::size_t eventSize) {
    const std::size_t data = 1 + events * eventSize;
    const std::size_t shortReply = frame::kShortReplyOverhead + data;
    return shortReply < frame::kGcuLongFormFromSize ? shortReply : frame::kLongReplyOverhead + data;
}

std::uint32_t le32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::size_t rawEventSize(GcuModel model, const GcuEvent& event) {
    return eventModel(model).fixedSize() + event.text.size() + 1;
}

std::vector<std::uint8_t> rawEvent(GcuModel model, const GcuEvent& event, std::size_t size) {
    const EventModel& layout = eventModel(model);
    std::vector<std::uint8_t> bytes(std::max(size, rawEventSize(model, event)), 0x00);
    layout.putFields(event, bytes);
    std::copy(event.text.begin(), event.text.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(layout.fixedSize()));
    bytes.resize(size);
    return bytes;
}

void GcuEventLog::inject(GcuEvent event) {
    // The cut also guarantees progress in polling: the largest event is 9 + 255 + 1 = 265 bytes, a
    // reply of 281, so the oldest event fits a reply by itself.
    if (event.text.size() > kMaxTextLength) event.text.resize(kMaxTextLength);
    queue_.push_back(std::move(event));
}

std::vector<std::uint8_t> GcuEventLog::takePollingData() {
    std::size_t taken = 0;
    std::size_t eventSize = 0;
    while (taken < queue_.size() && taken < kMaxEventsPerReply) {
        // One long event widens all those taken before it, so the whole reply is measured again at
        // the new size. With QEL412 texts of 5, 5 and 255 characters the size goes from 12 to 262
        // and three events need 802 bytes; a fourth, however short, would need 1064 and waits.
        // eventSize changes only after the check, so a rejected event does not widen the others.
        const std::size_t size = std::max(eventSize, rawEventSize(model_, queue_[taken]));
        if (replySize(taken + 1, size) > kMaxPollingReply) break;
        eventSize = size;
        ++taken;
    }
    // The braces make a vector of one byte holding the count, which fits because at most 255
    // events are taken. An empty queue gives just the byte 0.
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(taken)};
    data.reserve(1 + taken * eventSize);
    for (std::size_t i = 0; i < taken; ++i) {
        // The front is read on each pass since the pop below moves the next event there; i only
        // counts.
        const std::vector<std::uint8_t> event = rawEvent(model_, queue_.front(), eventSize);
        data.insert(data.end(), event.begin(), event.end());
        queue_.pop_front();
    }
    return data;
}

bool GcuEventLog::control(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return false;
    if (payload[0] == kControlQueueEvent && payload.size() >= kControlEventText) {
        GcuEvent event;
        event.timestamp = le32At(payload, kControlEventTimestamp);
        event.status = payload[kControlEventStatus];
        event.codeA = payload[kControlEventCodeA];
        event.codeB = payload[kControlEventCodeB];
        event.text.assign(payload.begin() + kControlEventText, payload.end());
        inject(std::move(event));
        return true;
    }
    if (payload[0] == kControlChooseModel && payload.size() == kControlModelSize) {
        const auto number = static_cast<std::uint16_t>(payload[1] | (payload[2] << 8));
        const EventModel* chosen = eventModelNumbered(number);
        if (chosen == nullptr) return false;
        model_ = chosen->model();
        return true;
    }
    return false;
}

// The counterpart of the queueing branch in control. Codes travel as full bytes and the text goes
// out uncut; the limits of length and model are applied on the receiving side.
std::vector<std::uint8_t> queueEventControl(const GcuEvent& event) {
    std::vector<std::uint8_t> payload(kControlEventText + event.text.size(), 0x00);
    payload[0] = kControlQueueEvent;
    putLe32(payload, kControlEventTimestamp, event.timestamp);
    payload[kControlEventStatus] = event.status;
    payload[kControlEventCodeA] = event.codeA;
    payload[kControlEventCodeB] = event.codeB;
    std::copy(event.text.begin(), event.text.end(),
              payload.begin() + static_cast<std::ptrdiff_t>(kControlEventText));
    return payload;
}

std::vector<std::uint8_t> chooseModelControl(GcuModel model) {
    const std::uint16_t number = eventModel(model).number();
    return {kControlChooseModel, static_cast<std::uint8_t>(number & 0xFF),
            static_cast<std::uint8_t>(number >> 8)};
}

}  // namespace cynor::sim
