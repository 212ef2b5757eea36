#include "gcu/events.h"

#include <algorithm>

#include "frame/gcu_engine.h"
#include "frame/reply_status.h"
#include "frame/timestamp.h"

namespace cynor::gcu {
namespace {

// Byte 9 of a polling reply: 0 marks the long form. The event count is the first data byte of
// either form, the events follow it.
constexpr std::size_t kFormMarkOffset = kReplyCountOffset;
constexpr std::size_t kShortCountOffset = kReplyDataOffset;
constexpr std::size_t kLongCountOffset = kLongReplyDataOffset;
// The bytes of a reply around its events: the frame's own and the count byte.
constexpr std::size_t kCountByteSize = 1;
constexpr std::size_t kShortEventFrameBytes = frame::kShortReplyOverhead + kCountByteSize;
constexpr std::size_t kLongEventFrameBytes = frame::kLongReplyOverhead + kCountByteSize;
static_assert(kShortEventFrameBytes == kEventFrameBytes);

using DateText = std::array<char, sizeof(CYNOREventRecord::Date)>;
using TimeText = std::array<char, sizeof(CYNOREventRecord::Time)>;
constexpr char kCentury[] = "20";

std::uint8_t bitsOf(std::uint8_t byte, EventBits bits) {
    return static_cast<std::uint8_t>((byte >> bits.shift) & ((1u << bits.width) - 1u));
}

// Every timestamp field is at most 63, so its BCD byte holds two decimal digits: the field
// printed as two digits with a leading zero.
void putTwoDigits(std::span<char, 2> at, std::uint8_t bcd) {
    at[0] = static_cast<char>('0' + (bcd >> 4));
    at[1] = static_cast<char>('0' + (bcd & 0x0F));
}

// "20yymmdd" and its NUL.
DateText dateText(const frame::TimestampGroup& group) {
    DateText text{};
    std::copy_n(kCentury, 2, text.begin());
    putTwoDigits(std::span(text).subspan<2, 2>(), group[frame::kGroupYear]);
    putTwoDigits(std::span(text).subspan<4, 2>(), group[frame::kGroupMonth]);
    putTwoDigits(std::span(text).subspan<6, 2>(), group[frame::kGroupDay]);
    return text;
}

// "hhmmss" and its NUL.
TimeText timeText(const frame::TimestampGroup& group) {
    TimeText text{};
    putTwoDigits(std::span(text).subspan<0, 2>(), group[frame::kGroupHour]);
    putTwoDigits(std::span(text).subspan<2, 2>(), group[frame::kGroupMinute]);
    putTwoDigits(std::span(text).subspan<4, 2>(), group[frame::kGroupSecond]);
    return text;
}

// The event's text: from its position up to its NUL, or up to the end of the event when it
// holds none, and never more characters than the record's text field keeps before its NUL.
ConstBytes eventText(const ByteReader& event, std::size_t textOffset) {
    const ConstBytes rest = event.slice(textOffset, event.size());
    const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(nul - rest.begin());
    return rest.first(std::min(length, kEventTextMax));
}

// The text and its NUL; the field's bytes after the NUL keep their values.
void writeText(ConstBytes text, std::span<char, sizeof(CYNOREventRecord::Text)> field) {
    const std::size_t length = std::min(text.size(), field.size() - 1);
    std::copy_n(text.begin(), length, field.begin());
    field[length] = '\0';
}

// Whether the event's text, from the model's text position, ends with a NUL inside the event.
bool textEndsInside(EventModel model, ConstBytes event) {
    const ConstBytes text = ByteReader(event).slice(rawEventLayout(model).text, event.size());
    return std::find(text.begin(), text.end(), std::uint8_t{0}) != text.end();
}

bool replyFits(EventModel model, ConstBytes reply, const EventBlock& block) {
    const bool longForm = block.start == kLongCountOffset + kCountByteSize;
    const std::size_t frameBytes = longForm ? kLongEventFrameBytes : kShortEventFrameBytes;
    // Only replies of 256 bytes and more take the long form; a shorter one marked long is a
    // short form without data bytes, or no polling reply at all.
    if (reply.size() < frameBytes || (longForm && reply.size() < frame::kGcuLongFormFromSize)) {
        return false;
    }
    const std::size_t eventBytes = reply.size() - frameBytes;
    if (block.count == 0) {
        return eventBytes == 0;
    }
    if (block.size == 0 || eventBytes != block.count * block.size) {
        return false;
    }
    const ByteReader reader(reply);
    for (std::size_t i = 0; i < block.count; ++i) {
        if (!textEndsInside(model, reader.slice(block.start + i * block.size, block.size))) {
            return false;
        }
    }
    return true;
}

}  // namespace

EventBlock locateEvents(ConstBytes reply, int replyLength) {
    const ByteReader reader(reply);
    const bool longForm = reader.u8(kFormMarkOffset) == frame::kLongFormMark;
    const std::size_t countOffset = longForm ? kLongCountOffset : kShortCountOffset;
    EventBlock block;
    block.count = reader.u8(countOffset);
    block.start = countOffset + 1;
    if (block.count == 0) {
        return block;
    }
    const int size = (replyLength - kEventFrameBytes) / static_cast<int>(block.count);
    block.size = size >= 1 ? static_cast<std::size_t>(size) : 0;
    return block;
}

void decodeEvent(EventModel model, ConstBytes event, CYNOREventRecord& record) {
    const RawEventLayout& layout = rawEventLayout(model);
    const ByteReader reader(event);

    frame::TimestampGroup group{};
    frame::decodePackedTimestamp(reader.le32(layout.timestamp), group);
    const DateText date = dateText(group);
    const TimeText time = timeText(group);
    std::copy(date.begin(), date.end(), std::begin(record.Date));
    std::copy(time.begin(), time.end(), std::begin(record.Time));

    const std::uint8_t status = reader.u8(layout.status);
    record.FlagBit = bitsOf(status, layout.flagBit);
    record.FlagLow = bitsOf(status, layout.flagLow);
    record.FlagHigh = bitsOf(status, layout.flagHigh);
    record.CodeA = bitsOf(reader.u8(layout.codeA), layout.codeABits);
    record.CodeB = bitsOf(reader.u8(layout.codeB), layout.codeBBits);

    writeText(eventText(reader, layout.text), record.Text);
}

std::size_t decodeEvents(EventModel model, ConstBytes reply, const EventBlock& block,
                         EventRecords records) {
    if (block.size == 0) {
        return 0;
    }
    const ByteReader reader(reply);
    const std::size_t count = std::min(block.count, records.size());
    for (std::size_t i = 0; i < count; ++i) {
        decodeEvent(model, reader.slice(block.start + i * block.size, block.size), records[i]);
    }
    return count;
}

DecodedEvents decodeReply(EventModel model, ConstBytes reply, EventRecords records) {
    const int replyLength = static_cast<int>(reply.size());
    const EventBlock block = locateEvents(reply, replyLength);
    DecodedEvents decoded;
    decoded.count =
        decodeEvents(model, frame::bytesBeforeTrailer(reply, replyLength), block, records);
    decoded.fits = replyFits(model, reply, block);
    return decoded;
}

int pollEvents(const Call& call, EventModel model, std::uint8_t command, EventRecords records,
               int& count) {
    PollingReplyBuffer reply{};
    int replyLength = kPollingReplyCapacity;
    int detail = 0;
    const int result =
        frame::gcuPoll(call.handle, command, reply, replyLength, detail, call.timeoutMs);
    if (result == CYNOR_E_STATUS1_OR_BAD_NAME) {
        call.errorDetail.set(detail);
    }
    if (result != CYNOR_OK) {
        return result;
    }
    // Only the data that arrived are read, up to the reply's CRC: event bytes of any announced
    // count and size beyond them read as 0.
    const ConstBytes received = ConstBytes(reply).first(
        std::min(reply.size(), static_cast<std::size_t>(std::max(replyLength, 0))));
    count = static_cast<int>(decodeReply(model, received, records).count);
    return CYNOR_OK;
}

}  // namespace cynor::gcu
