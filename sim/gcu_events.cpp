/*
 * Keeps the pending events of one terminal and turns them into bytes only when a poll collects
 * them. Events enter through inject, directly or by way of a decoded control payload, and wait as
 * plain fields. Each poll measures how many of the oldest fit one reply, encodes those at a common
 * size and removes them. The model is read at that moment, so a change of model also affects
 * events queued earlier.
 */
#include "gcu_events.h"

#include <algorithm>

namespace cynor::sim {
namespace {

// Where the fields of an event stand in each model's layout.
struct EventLayout {
    // Offsets count from the first byte of the event. As the text comes last, its offset is also
    // the size of the fixed part, which rawEventSize relies on.
    std::size_t timestamp;
    std::size_t status;
    std::size_t codeA;
    std::size_t codeB;
    std::size_t text;
    bool codesShareAByte;  // QEL412: code A in the high half, code B in the low half
};

// In the second layout no field covers bytes 2 and 3; they stay zero because rawEvent starts from
// a zeroed buffer.
constexpr EventLayout kQel412{0, 4, 5, 5, 6, true};
constexpr EventLayout kQel437{4, 0, 8, 1, 9, false};

const EventLayout& layoutOf(GcuModel model) {
    return model == GcuModel::Qel412 ? kQel412 : kQel437;
}

constexpr std::uint16_t kModelNumber412 = 412;
constexpr std::uint16_t kModelNumber437 = 437;

// Control payloads: sub-command byte, then its fields.
constexpr std::size_t kControlEventTimestamp = 1;
constexpr std::size_t kControlEventStatus = 5;
constexpr std::size_t kControlEventCodeA = 6;
constexpr std::size_t kControlEventCodeB = 7;
constexpr std::size_t kControlEventText = 8;
constexpr std::size_t kControlModelSize = 3;

// Reply framing as the reply builder lays it out: 10 bytes before the data and 3 after it in
// the short form, 12 and 3 in the long form, which replies of 256 bytes and more take.
constexpr std::size_t kShortFrameBytes = 13;
constexpr std::size_t kLongFrameBytes = 15;
constexpr std::size_t kLongFormFrom = 256;

// The size of a whole reply with its count byte. With 12-byte events, 20 of them give 241 data
// bytes and a short reply of 254; 21 give 253, which would make 266, so the long form applies and
// the result is 268.
std::size_t replySize(std::size_t events, std::size_t eventSize) {
    const std::size_t data = 1 + events * eventSize;
    const std::size_t shortReply = kShortFrameBytes + data;
    return shortReply < kLongFormFrom ? shortReply : kLongFrameBytes + data;
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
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
    return layoutOf(model).text + event.text.size() + 1;
}

// The buffer is first made large enough for the whole event, so that the text copy stays in bounds
// even when size is smaller; the final resize does the cutting. A size below rawEventSize
// therefore loses the NUL first, then the end of the text.
std::vector<std::uint8_t> rawEvent(GcuModel model, const GcuEvent& event, std::size_t size) {
    const EventLayout& layout = layoutOf(model);
    std::vector<std::uint8_t> bytes(std::max(size, rawEventSize(model, event)), 0x00);
    putLe32(bytes, layout.timestamp, event.timestamp);
    bytes[layout.status] = event.status;
    if (layout.codesShareAByte) {
        // Code A 0x3 and code B 0xA give 0x3A. The masks keep a larger code from spilling into the
        // other half.
        bytes[layout.codeA] =
            static_cast<std::uint8_t>(((event.codeA & 0x0F) << 4) | (event.codeB & 0x0F));
    } else {
        bytes[layout.codeA] = event.codeA;
        bytes[layout.codeB] = event.codeB;
    }
    std::copy(event.text.begin(), event.text.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(layout.text));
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
    // The fixed fields are enough: a payload of exactly 8 bytes queues an event with an empty
    // text.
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
        // The bytes 9C 01 give 0x019C, which is 412. An unknown number leaves the model as it was.
        const auto number = static_cast<std::uint16_t>(payload[1] | (payload[2] << 8));
        if (number != kModelNumber412 && number != kModelNumber437) return false;
        model_ = number == kModelNumber412 ? GcuModel::Qel412 : GcuModel::Qel437;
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
    const std::uint16_t number = model == GcuModel::Qel412 ? kModelNumber412 : kModelNumber437;
    return {kControlChooseModel, static_cast<std::uint8_t>(number & 0xFF),
            static_cast<std::uint8_t>(number >> 8)};
}

}  // namespace cynor::sim
