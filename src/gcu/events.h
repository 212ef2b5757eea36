// Event polling: one polling exchange, the reply split into its events and each event decoded
// into a 41-byte event record. The two terminal models place the fields of an event
// differently; everything else is shared.
//
// Polling reply: short form (byte 9 not 0) with the event count E at byte 10 and the events
// from byte 11; long form (byte 9 is 0) with E at byte 12 and the events from byte 13. The
// events lie back to back, each S = (reply length - 14) / E bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "cynor.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

enum class EventModel { Qel412, Qel437 };

// A bit field of a status or code byte: its lowest bit and its width.
struct EventBits {
    unsigned shift;
    unsigned width;
};

// Where an event's fields stand and which bits of its status and code bytes carry the five
// values. Both models keep a status byte, a packed timestamp and a text ended by a NUL; QEL412
// packs both codes into one byte, QEL437 gives each a byte of its own.
struct RawEventLayout {
    std::size_t timestamp;
    std::size_t status;
    std::size_t codeA;
    std::size_t codeB;
    std::size_t text;
    EventBits flagBit;
    EventBits flagLow;
    EventBits flagHigh;
    EventBits codeABits;
    EventBits codeBBits;
};

inline constexpr RawEventLayout kQel412Event{.timestamp = 0,
                                             .status = 4,
                                             .codeA = 5,
                                             .codeB = 5,
                                             .text = 6,
                                             .flagBit = {0, 1},
                                             .flagLow = {1, 3},
                                             .flagHigh = {4, 4},
                                             .codeABits = {4, 4},
                                             .codeBBits = {0, 4}};
inline constexpr RawEventLayout kQel437Event{.timestamp = 4,
                                             .status = 0,
                                             .codeA = 8,
                                             .codeB = 1,
                                             .text = 9,
                                             .flagBit = {0, 1},
                                             .flagLow = {1, 2},
                                             .flagHigh = {3, 1},
                                             .codeABits = {0, 8},
                                             .codeBBits = {0, 8}};

constexpr const RawEventLayout& rawEventLayout(EventModel model) {
    return model == EventModel::Qel412 ? kQel412Event : kQel437Event;
}

// The polling reply as the decoders receive it: a zeroed buffer of 1024 bytes filled with a
// capacity of 1023, one byte staying free for the NUL a channel read appends.
inline constexpr std::size_t kPollingReplyBuffer = 1024;
inline constexpr int kPollingReplyCapacity = static_cast<int>(kPollingReplyBuffer) - 1;
using PollingReplyBuffer = std::array<std::uint8_t, kPollingReplyBuffer>;

// Bytes of a polling reply around its events: S = (reply length - this) / E.
inline constexpr int kEventFrameBytes = 14;

// The records a caller's array may have to hold: one per event a count byte can announce.
inline constexpr std::size_t kMaxAnnouncedEvents = 255;
using EventRecords = std::span<CYNOREventRecord, kMaxAnnouncedEvents>;

// An event text copied into a record keeps at most this many characters before its NUL.
inline constexpr std::size_t kEventTextMax = sizeof(CYNOREventRecord::Text) - 1;

// Where the events of a polling reply stand.
struct EventBlock {
    std::size_t count = 0;  // E, as the reply announces it
    std::size_t start = 0;  // offset of the first event
    std::size_t size = 0;   // S; 0 when there is no event or events would be empty
};

// Reads the form, E and S from a reply of replyLength bytes.
EventBlock locateEvents(ConstBytes reply, int replyLength);

// Fills one record from one event of size S (bytes beyond the event read as 0): the date and
// time texts, the five status values and the text. Record bytes 9 and 17-19, and the text
// bytes after the copied NUL, keep their values.
void decodeEvent(EventModel model, ConstBytes event, CYNOREventRecord& record);

// Decodes every event the block names into records 0 .. E - 1, reading only within reply, and
// returns how many records it wrote: E, or 0 when the reply's bytes cannot hold E events of a
// byte or more (S is 0).
std::size_t decodeEvents(EventModel model, ConstBytes reply, const EventBlock& block,
                         EventRecords records);

// A polling reply decoded: the records written, and whether the reply is made of exactly the
// events it announces in the model's layout.
struct DecodedEvents {
    std::size_t count = 0;
    bool fits = false;
};

// Decodes a whole polling reply (its frame, CRC and end byte included) as a poll does and judges
// its shape: it fits when its bytes are the form's frame bytes, the count byte and E events of
// one size S that holds the model's fields and a text ended by a NUL inside each event; a reply
// that announces no event fits only when it carries nothing else.
DecodedEvents decodeReply(EventModel model, ConstBytes reply, EventRecords records);

// One polling exchange with the given command byte; on success fills records 0 .. count - 1
// and stores in count the number of records written, which is E whenever the reply's bytes
// hold the events it announces and 0 when they cannot (a count byte that lies names no record
// that was not written). On failure neither is written; errorDetail only for status 1.
int pollEvents(const Call& call, EventModel model, std::uint8_t command, EventRecords records,
               int& count);

}  // namespace cynor::gcu
