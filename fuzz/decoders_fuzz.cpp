// The library's decoders on arbitrary bytes, each reading from an allocation of exactly the
// bytes it is given (so that AddressSanitizer sees any read beyond them) and writing into
// outputs of their exact sizes: node reply data, polled and stored log entries in both card
// modes with a carry, the event decoders of both models, short and long GCU replies with the
// table, EEPROM, query and template copies, dump blocks, the record lines of the text
// conversion, the clock texts, digit packing and the address parser. What each gives back is
// checked against its layout.
//
// Input: byte 0 chooses the decoder, byte 1 a length or a mode, the rest are the bytes.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channel/ipv4_address.h"
#include "common/clock_text.h"
#include "frame/node_engine.h"
#include "frame/reply_status.h"
#include "fuzz_support.h"
#include "gcu/bin_to_text.h"
#include "gcu/dump.h"
#include "gcu/events.h"
#include "gcu/reply_check.h"
#include "gcu/set_exchange.h"
#include "gcu/tables.h"
#include "gcu/user_upload.h"
#include "node/card_payload.h"
#include "node/log_record.h"

namespace {

using namespace cynor;
using fuzz::finding;
using fuzz::FuzzInput;

// The bytes, copied into an allocation of exactly their size.
class Exact {
public:
    // At least one byte is allocated, so an empty input still has a real pointer, while size_
    // stays 0 and the view is empty.
    explicit Exact(const std::vector<std::uint8_t>& bytes)
        : data_(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    // The view borrows the allocation, so the Exact must outlive it and whatever a decoder returns
    // that points into it.
    ConstBytes view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_;
};

// A view that lies inside another.
void expectWithin(ConstBytes part, ConstBytes whole, const char* what) {
    // An empty view reads nothing, so its pointer is not compared; a decoder may return one that
    // points nowhere.
    if (part.empty()) return;
    if (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size()) {
        finding("a decoder's view outside its bytes:", what);
    }
}

// A reply's data never reach into its last three bytes (the CRC and end byte).
void expectBeforeTrailer(ConstBytes part, ConstBytes reply, int replyLength, const char* what) {
    // The limit comes from the library's own bytesBeforeTrailer for the same length. That function
    // is itself checked against the whole buffer in the default case of LLVMFuzzerTestOneInput.
    const ConstBytes data = frame::bytesBeforeTrailer(reply, replyLength);
    if (part.empty()) return;
    if (part.data() < data.data() || part.data() + part.size() > data.data() + data.size()) {
        finding("reply data beyond the bytes before the CRC:", what);
    }
}

// Checks the fixed positions of a decoded record. In a text such as 2024/03/15 13:45:09 the first
// slash is at index 4, the first colon at 13, and the NUL at 19 follows the 19 characters.
void checkLogRecord(const CYNORTextLogRecord& r, node::CardMode mode) {
    if (r.Code < 1 || r.Code > 4 || (r.Flag != 0 && r.Flag != 1) || r.DateTime[19] != '\0' ||
        r.DateTime[4] != '/' || r.DateTime[13] != ':' || r.Node[4] != '\0' || r.Reserved[0] != 0 ||
        r.Reserved[1] != 0) {
        finding("a log record out of its layout");
    }
    if (mode == node::CardMode::Compressed) {
        // The whole array is scanned, not just the text up to the first NUL, so stray bytes after
        // the digits are caught too. Letters must be upper case.
        for (const char c : r.Card) {
            if (c != '\0' && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
                finding("a compressed card that is not digit text");
            }
        }
    }
}

void nodeReply(FuzzInput& in) {
    const Exact reply(in.rest());
    // The fixed lengths are tried whatever the buffer holds: 13 over a 5-byte reply tests that the
    // view's size limits the reads, while 0 and 2 are shorter than the three-byte trailer.
    for (const int length : {static_cast<int>(reply.view().size()), 0, 2, 13}) {
        const ConstBytes data = frame::nodeReplyData(reply.view(), length);
        expectBeforeTrailer(data, reply.view(), length, "node reply data");
        if (data.size() > frame::kNodeReplyDataMax) finding("node reply data too long");
    }
}

void polledEntries(FuzzInput& in) {
    const auto mode = in.boolean() ? node::CardMode::Compressed : node::CardMode::Uncompressed;
    // The announced count and the room are drawn separately, so either can be the larger. With 200
    // announced and room for 10, at most 10 records may be decoded.
    const auto announced = in.integral<std::uint8_t>();
    const std::size_t room = in.inRange<std::size_t>(0, 255);
    const Exact entries(in.rest());
    std::vector<CYNORTextLogRecord> records(room);
    const std::size_t decoded =
        node::decodePolledEntries(entries.view(), announced, mode, 7, records);
    if (decoded > std::min<std::size_t>(announced, room)) finding("more polled records than room");
    // Only decoded records are checked; the untouched ones are still zero and would fail on their
    // Code.
    for (std::size_t i = 0; i < decoded; ++i) checkLogRecord(records[i], mode);
}

// A stored-log read with a carry in front: the work buffer holds the carry, then the bytes.
void storedEntries(FuzzInput& in) {
    const auto mode = in.boolean() ? node::CardMode::Compressed : node::CardMode::Uncompressed;
    const std::size_t stride = node::entryStride(mode);
    // A carry is the incomplete entry left from an earlier read, so it is shorter than one stride.
    const std::size_t carry = in.inRange<std::size_t>(0, stride - 1);
    const std::size_t room = in.inRange<std::size_t>(0, 59);
    std::vector<std::uint8_t> bytes = in.rest();
    // Only cuts long inputs; a shorter one keeps its size, so the walk also meets buffers smaller
    // than the carry.
    bytes.resize(std::min<std::size_t>(bytes.size(), 704 + carry));
    const Exact work(bytes);
    std::vector<CYNORTextLogRecord> records(room);
    const node::StoredWalk walk =
        node::decodeStoredEntries(work.view(), work.view().size(), mode, 3, records);
    // What is left over must be less than one entry and end exactly where the buffer ends, so no
    // trailing bytes are lost. In a 50-byte buffer, a carry of 2 must start at offset 48.
    if (walk.records > room || walk.carryLength >= stride ||
        walk.carryOffset + walk.carryLength != work.view().size()) {
        finding("a stored walk out of its bounds");
    }
    for (std::size_t i = 0; i < walk.records; ++i) checkLogRecord(records[i], mode);
    (void)carry;
}

void events(FuzzInput& in) {
    const auto model = in.boolean() ? gcu::EventModel::Qel412 : gcu::EventModel::Qel437;
    const int length = in.inRange<int>(-2, 1100);
    const Exact reply(in.rest());
    const int replyLength = std::min(length, static_cast<int>(reply.view().size()));
    const gcu::EventBlock block = gcu::locateEvents(reply.view(), replyLength);
    if (block.count > gcu::kMaxAnnouncedEvents) finding("more events than a count byte holds");
    std::vector<CYNOREventRecord> records(gcu::kMaxAnnouncedEvents + 1);
    std::memset(records.data(), 0xEE, records.size() * sizeof(CYNOREventRecord));
    const std::size_t written =
        gcu::decodeEvents(model, frame::bytesBeforeTrailer(reply.view(), replyLength), block,
                          std::span(records).first<gcu::kMaxAnnouncedEvents>());
    // The count rule: the records written are all the count announces when the reply's bytes
    // can hold that many events of a byte or more, and none otherwise.
    const bool fits = block.count > 0 && replyLength - 14 >= static_cast<int>(block.count);
    if (written != (fits ? block.count : 0)) finding("an event count that is not the records'");
    const auto untouched = [](const CYNOREventRecord& r) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
        return std::all_of(bytes, bytes + sizeof r, [](auto b) { return b == 0xEE; });
    };
    for (std::size_t i = written; i < records.size(); ++i) {
        if (!untouched(records[i])) finding("an event record written past the count");
    }
    for (std::size_t i = 0; i < written; ++i) {
        if (std::memchr(records[i].Text, 0, sizeof records[i].Text) == nullptr ||
            records[i].Date[8] != '\0' || records[i].Time[6] != '\0') {
            finding("an event record out of its layout");
        }
    }
}

// The reply check of the GCU commands: a reply passes exactly when its CRC covers every byte
// before it, and the cause of a refusal is a text that fits the last-error text.
void gcuReplyCheck(FuzzInput& in) {
    const Exact reply(in.rest());
    const std::string cause = gcu::spoiledReplyCause(reply.view());
    if (cause.empty() != frame::frameCrcMatches(reply.view())) {
        finding("a reply check that disagrees with the frame's CRC");
    }
    if (cause.size() > 200) finding("a reply check cause too long for the last-error text");
}

void gcuReplies(FuzzInput& in) {
    const int length = in.inRange<int>(-2, 1100);
    // Offset and size are drawn without regard to the reply, so the copy may lie inside the data,
    // run over its end or start beyond it.
    const std::size_t offset = in.inRange<std::size_t>(0, 300);
    const std::size_t size = in.inRange<std::size_t>(0, 400);
    const Exact reply(in.rest());
    const int replyLength = std::min(length, static_cast<int>(reply.view().size()));
    const ConstBytes shortData = gcu::shortReplyData(reply.view(), replyLength);
    expectBeforeTrailer(shortData, reply.view(), replyLength, "short reply data");
    // The count and the data come from separate functions that must agree for every length,
    // negative ones included.
    if (static_cast<std::size_t>(gcu::shortReplyCount(reply.view(), replyLength)) !=
        shortData.size()) {
        finding("a short reply count that is not the data's");
    }
    const ConstBytes table = gcu::tableReplyData(reply.view(), replyLength);
    expectBeforeTrailer(table, reply.view(), replyLength, "table data");
    // A fixed-size output: the data it reaches, then zeros.
    std::vector<std::uint8_t> out(size, 0xEE);
    // The 0xEE fill shows up output bytes the copy failed to write. With 10 data bytes, offset 8
    // and size 4, the result must be data[8], data[9], 0, 0.
    gcu::copyReplyData(reply.view(), replyLength, offset, out);
    const ConstBytes data = frame::bytesBeforeTrailer(reply.view(), replyLength);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t expected = offset + i < data.size() ? data[offset + i] : 0;
        if (out[i] != expected) finding("a fixed-size copy that is not the reply's data");
    }
}

void dumpBlock(FuzzInput& in) {
    const std::size_t length = in.inRange<std::size_t>(0, 2100);
    auto reply = std::make_unique<gcu::DumpReplyBuffer>();
    // Zeroed first, so the bytes beyond a short input are defined and a failing input repeats
    // exactly.
    reply->fill(0);
    const auto bytes = in.rest();
    std::copy_n(bytes.begin(), std::min(bytes.size(), reply->size()), reply->begin());
    // At most one less than the buffer, so the last byte never counts as received. The value may
    // exceed the input's length; the zeros then stand in for data.
    const std::size_t received = std::min(length, reply->size() - 1);
    const gcu::DumpBlock block = gcu::dumpBlockOf(*reply, received);
    // Two limits apply: the file bytes must lie in the buffer, and they must also end before the
    // trailer of what was received.
    expectWithin(block.fileBytes, *reply, "dump block");
    expectBeforeTrailer(block.fileBytes, *reply, static_cast<int>(received), "dump block");
}

void recordLine(FuzzInput& in) {
    const auto form = in.boolean() ? gcu::LineForm::Plain : gcu::LineForm::WithValue;
    const Exact record(in.rest());
    std::array<char, gcu::kMaxLineLength> line;
    // A filler other than CR or LF, so a line end the formatter did not write cannot pass the
    // check below.
    line.fill('\x7F');
    const std::size_t length = gcu::formatRecordLine(record.view(), form, line);
    if (length > line.size()) finding("a record line longer than its buffer");
    // Zero is accepted as "no line". Testing for less than 2 first keeps length - 2 from wrapping
    // below zero.
    if (length > 0 && (length < 2 || line[length - 2] != '\r' || line[length - 1] != '\n')) {
        finding("a record line without its CR LF");
    }
}

void clockTexts(FuzzInput& in) {
    const std::string date = in.text(16);
    const std::string time = in.restAsText();
    // No text is rejected on the way in, so malformed dates and times must still yield texts that
    // are terminated within their buffers.
    const ClockBytes clock = clockBytesFromTexts(date, time);
    for (const WeekdayBlank blank : {WeekdayBlank::No, WeekdayBlank::Yes}) {
        const auto text = formatDateText(clock, blank);
        // The length is tested first, because it is the index of the NUL looked up after it.
        if (text.length >= text.chars.size() || text.chars[text.length] != '\0') {
            finding("a date text without its NUL in its buffer");
        }
    }
    const auto text = formatTimeText(clock);
    // Unlike the date, the time has one fixed length, whatever the input.
    if (text.length != 6 || text.chars[6] != '\0') finding("a time text of the wrong length");
}

void digits(FuzzInput& in) {
    const std::size_t count = in.inRange<std::size_t>(0, 40);
    const std::string text = in.restAsText();
    // A std::string keeps a NUL after its text and may have spare room, where a read past the end
    // could go unnoticed. The vector's allocation has no such terminator.
    const std::vector<char> exact(text.begin(), text.end());
    const auto packed = node::packDigits(std::string_view(exact.data(), exact.size()), count);
    // Two digits go into a byte and an odd count rounds up: 5 digits use 3 bytes. Counts above
    // kMaxDigitCount are capped, and the bytes after the used ones must still hold the filler.
    const std::size_t used = (std::min(count, node::kMaxDigitCount) + 1) / 2;
    for (std::size_t i = used; i < packed.size(); ++i) {
        if (packed[i] != node::kCardFiller) finding("digit packing wrote past its digits");
    }
    const Exact raw(std::vector<std::uint8_t>(text.begin(), text.end()));
    // The result is not examined; the call is there for its memory reads.
    node::rawCardPayload(raw.view());
}

void address(FuzzInput& in) {
    const std::string text = in.restAsText();
    const std::vector<char> exact(text.begin(), text.end());
    std::uint32_t ipv4 = 0;
    if (channel::parseIpv4(std::string_view(exact.data(), exact.size()), ipv4)) {
        // An address it takes prints back as the same text.
        const auto* b = reinterpret_cast<const std::uint8_t*>(&ipv4);
        // The bytes are printed in memory order, so the parser must store the first octet at the
        // lowest address. The exact comparison also makes it refuse other spellings: an octet
        // written 007 would print back as 7.
        const std::string back = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                                 std::to_string(b[2]) + "." + std::to_string(b[3]);
        if (back != text) finding("an address that does not read back as its text");
    }
}

void userUpload(FuzzInput& in) {
    // Widths and count start at -1, so values the library has to refuse are drawn as well.
    const gcu::UserFieldWidths widths{in.inRange<int>(-1, 20), in.inRange<int>(-1, 20)};
    const int count = in.inRange<int>(-1, 5);
    // A count of -1 gives an empty list, yet the -1 itself is what packUserUpload receives below.
    std::vector<CYNORUserInputRecord> users(static_cast<std::size_t>(std::max(count, 0)));
    for (auto& user : users) {
        const auto bytes = in.bytes(sizeof user);
        // Raw bytes over the whole record, so the fields can hold patterns a well-behaved caller
        // would not produce.
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&user));
    }
    // Packing runs only on fields the check accepted; that is its precondition. The size is
    // compared only when there are users.
    if (gcu::checkUserFields(users, widths) == CYNOR_OK) {
        const auto payload = gcu::packUserUpload(count, users, widths);
        if (!users.empty() && payload.size() != gcu::userUploadSize(users.size(), widths)) {
            finding("a user upload of the wrong size");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    switch (in.inRange<int>(0, 12)) {
        case 0:
            nodeReply(in);
            break;
        case 1:
            polledEntries(in);
            break;
        case 2:
            storedEntries(in);
            break;
        case 3:
            events(in);
            break;
        case 4:
            gcuReplies(in);
            break;
        case 5:
            dumpBlock(in);
            break;
        case 6:
            recordLine(in);
            break;
        case 7:
            clockTexts(in);
            break;
        case 8:
            digits(in);
            break;
        case 9:
            address(in);
            break;
        case 10:
            userUpload(in);
            break;
        case 11:
            gcuReplyCheck(in);
            break;
        default: {
            const Exact reply(in.rest());
            const int length = static_cast<int>(reply.view().size());
            expectWithin(frame::bytesBeforeTrailer(reply.view(), length), reply.view(), "trailer");
            break;
        }
    }
    return 0;
}
