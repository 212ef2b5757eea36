// The events of a simulated GCU-addressed terminal: its model, which decides how an event is
// laid out on the wire, and the queue of events that the next polling frames collect.
//
// A polling frame (any command byte) is answered with status 0 and the data: the number of
// events E, then E events back to back, all of the size the longest of them needs (its text
// with a NUL after it), shorter ones padded with zero bytes. Replies of 256 bytes and more go
// in the long form. One reply takes, oldest first, as many pending events as fit a reply of at
// most 1023 bytes (what the event polling of the library receives) and at most 255; the events
// it takes leave the queue, the rest wait for the next poll.
//
// Event layout, QEL412: packed timestamp (4 bytes, low byte first), status byte, code byte
// (code A in bits 4-7, code B in bits 0-3), text. QEL437: status byte, code B, two zero bytes,
// packed timestamp, code A, text. Texts are cut to 255 characters when queued.
//
// Events are queued by the program and tests through GcuEventLog::inject, and by any host
// through the simulator's control command 0x70 (a Set command no terminal has; see
// kEventControlCommand below), so that a host developing against the simulator can make its
// terminal report events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packed_time.h"

namespace cynor::sim {

enum class GcuModel { Qel412, Qel437 };

struct GcuEvent {
    std::uint32_t timestamp = 0;  // packed date and time (year from 2000 in bits 26-31, ...)
    std::uint8_t status = 0;      // the status byte as the model carries it
    std::uint8_t codeA = 0;       // QEL412: low 4 bits only
    std::uint8_t codeB = 0;       // QEL412: low 4 bits only
    std::string text;             // the card or user identification
};

// Bytes one event needs in the model's layout: its fixed fields, its text and a NUL.
std::size_t rawEventSize(GcuModel model, const GcuEvent& event);
// The event in the model's layout, cut or zero-padded to size bytes.
std::vector<std::uint8_t> rawEvent(GcuModel model, const GcuEvent& event, std::size_t size);

// The simulator's control command, sent as a Set command (type 0x02) with command byte 0x70.
// Payload, by its first byte:
//   0x01 queue an event: timestamp (4 bytes, low byte first), status, code A, code B, then the
//        text bytes (no NUL needed);
//   0x02 choose the model: 16-bit model number, low byte first (412 or 437).
// Any other payload is refused (status 1).
inline constexpr std::uint8_t kEventControlCommand = 0x70;
inline constexpr std::uint8_t kControlQueueEvent = 0x01;
inline constexpr std::uint8_t kControlChooseModel = 0x02;

class GcuEventLog {
public:
    static constexpr std::size_t kMaxPollingReply = 1023;
    static constexpr std::size_t kMaxEventsPerReply = 255;
    static constexpr std::size_t kMaxTextLength = 255;

    GcuModel model() const { return model_; }
    void setModel(GcuModel model) { model_ = model; }

    void inject(GcuEvent event);
    std::size_t pending() const { return queue_.size(); }
    std::vector<GcuEvent> queued() const { return {queue_.begin(), queue_.end()}; }
    void clear() { queue_.clear(); }

    // The data of the reply to one polling frame; the events it carries leave the queue.
    std::vector<std::uint8_t> takePollingData();

    // Carries out one control command; false for a payload of the wrong shape.
    bool control(std::span<const std::uint8_t> payload);

private:
    GcuModel model_ = GcuModel::Qel412;
    std::deque<GcuEvent> queue_;
};

// The control payloads a host sends to queue an event or choose the model.
std::vector<std::uint8_t> queueEventControl(const GcuEvent& event);
std::vector<std::uint8_t> chooseModelControl(GcuModel model);

}  // namespace cynor::sim
