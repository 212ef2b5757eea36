#include "transaction_kinds.h"

#include "context.h"

namespace cynor::bench {
namespace {

using sim::Family;

constexpr std::uint8_t kEchoCommand = 0x7E;  // answered with the payload it carries
constexpr std::uint8_t kPollCommand = 0x01;
constexpr std::uint8_t kWriteEeprom = 13;      // its reply is short whatever the payload
constexpr std::size_t kPolledTextLength = 17;  // 24-byte events: a 736-byte long-form reply
constexpr int kEventCapacity = 1023;

const std::array<std::uint8_t, 8> kShortPayload{1, 2, 3, 4, 5, 6, 7, 8};

// Builds the exchange for node reads, writes and polls, which differ in the type byte, the payload
// and the first read's size. Only type 0x10, the poll, also gets further reads and a gather delay.
floor::Exchange nodeExchange(std::uint8_t type, std::span<const std::uint8_t> payload,
                             std::size_t capacity) {
    floor::Exchange exchange;
    exchange.frame = floor::nodeFrame(type, kNode, kEchoCommand, payload);
    exchange.firstReadMax = capacity;
    if (type == 0x10) {
        exchange.maxFurtherReads = 10;
        exchange.gatherDelayMs = 50;
    }
    return exchange;
}

floor::Exchange gcuSetExchange(std::uint8_t command, std::span<const std::uint8_t> payload) {
    floor::Exchange exchange;
    exchange.frame = floor::gcuFrame(0x02, kGcuUnit, true, command, payload);
    exchange.pauseAfterWriteMs = 200;
    exchange.completion = floor::Completion::EndByte;
    exchange.firstReadMax = 65535;
    exchange.gcuReply = true;
    return exchange;
}

floor::Exchange gcuPollExchange(std::size_t capacity) {
    floor::Exchange exchange;
    exchange.frame = floor::gcuFrame(0x10, kGcuUnit, true, kPollCommand, {});
    exchange.pauseAfterWriteMs = 200;
    exchange.firstReadMax = capacity;
    exchange.maxFurtherReads = 10;
    exchange.gatherDelayMs = 50;
    exchange.statusZeroSuffices = true;
    exchange.gcuReply = true;
    return exchange;
}

}  // namespace

// The floor's event decoding: the record fields as the library fills them, with plain digit
// arithmetic (QEL412 layout: timestamp, status byte, code byte, text).
void decodeEvents(std::span<const std::uint8_t> reply, std::size_t length,
                  std::span<CYNOREventRecord> records) {
    // A zero at byte 9 marks the long form, whose count sits two bytes later, at 12 instead of 10.
    // The reply must reach at least as far as its count byte, as no length is checked before these
    // reads.
    const bool longForm = reply[9] == 0;
    const std::size_t countAt = longForm ? 12 : 10;
    const std::size_t count = reply[countAt];
    // Leaving here also keeps the division below from dividing by zero.
    if (count == 0) {
        return;
    }
    // The event size is not in the reply but is worked out from the total, so all events must be
    // equally long. For 736 bytes and 30 events, 722 / 30 gives 24 and the remainder is dropped.
    // The subtraction is unsigned, so length has to be at least 14.
    const std::size_t size = (length - 14) / count;
    const auto twoDigits = [](char* at, unsigned value) {
        at[0] = static_cast<char>('0' + value / 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    // Events beyond the records given are ignored, and records beyond the count keep their old
    // contents.
    for (std::size_t i = 0; i < count && i < records.size(); ++i) {
        const std::uint8_t* event = reply.data() + countAt + 1 + i * size;
        // The timestamp is little-endian, packed from the top as 6 bits of year, 4 of month, 5 of
        // day, 5 of hour, 6 of minute and 6 of second. The last byte is widened first because
        // shifting a large one by 24 would not fit an int. The word 0x1A4B1A4F gives the Time text
        // 174115.
        const std::uint32_t word = event[0] | (event[1] << 8) | (event[2] << 16) |
                                   (static_cast<std::uint32_t>(event[3]) << 24);
        CYNOREventRecord& record = records[i];
        // The word carries only the year's last two digits, at most 63, so the century is fixed.
        record.Date[0] = '2';
        record.Date[1] = '0';
        twoDigits(record.Date + 2, word >> 26);
        twoDigits(record.Date + 4, (word >> 22) & 0x0F);
        twoDigits(record.Date + 6, (word >> 17) & 0x1F);
        record.Date[8] = '\0';
        twoDigits(record.Time, (word >> 12) & 0x1F);
        twoDigits(record.Time + 2, (word >> 6) & 0x3F);
        twoDigits(record.Time + 4, word & 0x3F);
        record.Time[6] = '\0';
        // The status byte splits into bit 0, bits 1 to 3 and bits 4 to 7: 0xA7 gives 1, 3 and 10.
        // The code byte splits into halves, so 0x5C gives 5 and 12.
        record.FlagBit = event[4] & 0x01;
        record.FlagLow = (event[4] >> 1) & 0x07;
        record.FlagHigh = event[4] >> 4;
        record.CodeA = event[5] >> 4;
        record.CodeB = event[5] & 0x0F;
        std::size_t text = 0;
        // Copying ends at 15 characters, at the end of the event or at a zero byte, whichever
        // comes first. The 17 characters that queueEvents sets are thus cut to 15, and the
        // terminator lands at index 15 at the latest.
        while (text < 15 && 6 + text < size && event[6 + text] != 0) {
            record.Text[text] = static_cast<char>(event[6 + text]);
            ++text;
        }
        record.Text[text] = '\0';
    }
}

std::vector<Kind> kinds() {
    std::vector<Kind> all;
    all.push_back({"node read", Family::Node,
                   [](int h, Buffers& b) {
                       int length = 0;
                       return qelHWReadCommand(h, kNode, kEchoCommand, nullptr, 0, b.reply.data(),
                                               &length, kTimeoutMs);
                   },
                   [](const Buffers&) { return nodeExchange(0x00, {}, 276); }});
    Kind tracedRead = all.back();
    tracedRead.name = "node read, traced";
    tracedRead.traced = true;
    all.push_back(tracedRead);
    all.push_back({"node write", Family::Node,
                   [](int h, Buffers& b) {
                       int length = 0;
                       return qelHWWriteCommand(h, kNode, kEchoCommand, kShortPayload.data(),
                                                kShortPayload.size(), b.reply.data(), &length,
                                                kTimeoutMs);
                   },
                   [](const Buffers&) { return nodeExchange(0x01, kShortPayload, 276); }});
    all.push_back({"node read EX", Family::Node,
                   [](int h, Buffers& b) {
                       int length = 0;
                       return qelHWReadCommandEX(h, kNode, kEchoCommand, nullptr, 0, b.data.data(),
                                                 &length, kTimeoutMs);
                   },
                   [](const Buffers&) { return nodeExchange(0x00, {}, 276); }, Extra::CopyData});
    all.push_back({"node polling", Family::Node,
                   [](int h, Buffers& b) {
                       int length = 0;
                       return qelPollingCommand(h, kNode, kEchoCommand, b.reply.data(), &length,
                                                kTimeoutMs);
                   },
                   [](const Buffers&) { return nodeExchange(0x10, {}, 256); }});
    all.push_back({"node restart", Family::Node,
                   [](int h, Buffers&) { return qelRestart(h, kNode, kTimeoutMs); },
                   [](const Buffers&) {
                       floor::Exchange exchange;
                       exchange.frame = floor::nodeFrame(0x11, kNode, 0x00, {});
                       exchange.pauseAfterWriteMs = 200;
                       exchange.firstReadMax = 30;
                       exchange.furtherAllowance = 30;
                       return exchange;
                   }});
    all.push_back({"GCU set, short form", Family::Gcu,
                   [](int h, Buffers& b) {
                       int length = 0;
                       int detail = 0;
                       return vqQEL412Set(h, kEchoCommand, kShortPayload.data(),
                                          kShortPayload.size(), b.reply.data(), &length, &detail,
                                          kTimeoutMs);
                   },
                   [](const Buffers&) { return gcuSetExchange(kEchoCommand, kShortPayload); }});
    all.push_back({"GCU set, long form", Family::Gcu,
                   [](int h, Buffers& b) {
                       int length = 0;
                       int detail = 0;
                       return vqQEL412Set(h, kWriteEeprom, b.longPayload.data(),
                                          static_cast<int>(b.longPayload.size()), b.reply.data(),
                                          &length, &detail, kTimeoutMs);
                   },
                   [](const Buffers& b) { return gcuSetExchange(kWriteEeprom, b.longPayload); }});
    all.push_back({"GCU polling", Family::Gcu,
                   [](int h, Buffers& b) {
                       int length = 0;
                       int detail = 0;
                       return vqQEL412PollingCommand(h, kPollCommand, b.reply.data(), &length,
                                                     &detail, kTimeoutMs);
                   },
                   [](const Buffers&) { return gcuPollExchange(65535); }});
    Kind dump{"GCU dump block", Family::Gcu,
              [](int h, Buffers& b) {
                  const unsigned char next = 0x02;
                  int length = 0;
                  int detail = 0;
                  return vqQEL412Dump(h, &next, 1, b.reply.data(), &length, &detail, kTimeoutMs);
              },
              [](const Buffers&) {
                  floor::Exchange exchange;
                  const std::uint8_t next = 0x02;
                  exchange.frame = floor::gcuFrame(0x14, kGcuUnit, false, 0, {&next, 1});
                  exchange.pauseAfterWriteMs = 200;
                  exchange.completion = floor::Completion::EndByte;
                  exchange.firstReadMax = 1024;
                  exchange.followUpMax = 1024;
                  exchange.gcuReply = true;
                  return exchange;
              }};
    dump.dumps = true;
    all.push_back(dump);
    Kind events{
        "GCU event poll, 30 events", Family::Gcu,
        [](int h, Buffers& b) {
            int count = 0;
            int detail = 0;
            const int result =
                vqQEL412PollingData(h, kPollCommand, b.records.data(), &count, &detail, kTimeoutMs);
            return result == 0 && count != static_cast<int>(kPolledEvents) ? -1 : result;
        },
        [](const Buffers&) { return gcuPollExchange(kEventCapacity); }, Extra::DecodeEvents};
    events.queuesEvents = true;
    all.push_back(events);
    return all;
}

void startDumpUnderWay(sim::Simulator& sim, int handle, int repetitions, Buffers& buffers) {
    const std::size_t blocks = 2 * static_cast<std::size_t>(repetitions) + 8;
    sim.gcu(kGcuUnit).setDumpBlockSize(kDumpBlock);
    sim.gcu(kGcuUnit).setStore(sim::GcuStore::File,
                               std::vector<std::uint8_t>(blocks * kDumpBlock, 0xA5));
    const unsigned char start[] = {0x01, 0x02};
    int length = 0;
    int detail = 0;
    vqQEL412Dump(handle, start, 2, buffers.reply.data(), &length, &detail, kTimeoutMs);
}

void queueEvents(sim::Simulator& sim) {
    for (std::size_t i = 0; i < kPolledEvents; ++i) {
        // Starting at 10000000 keeps the number at eight digits, so each text is distinct and all
        // have the same length after padding. Event 3 becomes 10000003 followed by nine zeros.
        // Equal lengths are what the size division in decodeEvents relies on.
        std::string text = std::to_string(10000000 + i);
        text.resize(kPolledTextLength, '0');
        sim.gcu(kGcuUnit).injectEvent(
            {.timestamp = 0x1A4B1A4F, .status = 0xA7, .codeA = 5, .codeB = 12, .text = text});
    }
}

}  // namespace cynor::bench
