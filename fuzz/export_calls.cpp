// The calls of the node-addressed, channel and library exports, and the checks every family
// shares.
#include "export_calls.h"

#include <algorithm>
#include <cstring>

#include "cynor.h"
#include "frame/crc.h"

namespace cynor::fuzz {
namespace {

void expectLogRecords(const GuardedBuffer& buffer, int count, const char* exportName) {
    const auto* records = reinterpret_cast<const CYNORTextLogRecord*>(buffer.data());
    for (int i = 0; i < count; ++i) {
        const CYNORTextLogRecord& r = records[i];
        if (r.Code < 1 || r.Code > 4 || (r.Flag != 0 && r.Flag != 1) || r.DateTime[19] != '\0' ||
            r.Node[4] != '\0' || r.Reserved[0] != 0 || r.Reserved[1] != 0) {
            finding("a log record with a field out of its layout from", exportName);
        }
    }
    if (!buffer.untouchedFrom(static_cast<std::size_t>(count) * sizeof(CYNORTextLogRecord))) {
        finding("a log record written beyond the count by", exportName);
    }
}

bool isStatusResult(int result) {
    return result == CYNOR_OK || result == CYNOR_E_STATUS1_OR_BAD_NAME ||
           result == CYNOR_E_STATUS3 || result == CYNOR_E_STATUS4;
}

// Checks every piece of bytes the trace callback hands over: never empty, never NULL.
void CYNOR_CALL checkedTrace(void* context, int, int direction, const unsigned char* bytes,
                             int length, unsigned long long) {
    if (bytes == nullptr || length < 1 ||
        (direction != CYNOR_TRACE_WRITTEN && direction != CYNOR_TRACE_READ)) {
        finding("a trace callback given no bytes or an unknown direction");
    }
    (void)context;
}

}  // namespace

// ---- Shared checks ------------------------------------------------------------------------

int Call::length(int usual) {
    switch (in.inRange<int>(0, 7)) {
        case 6:
            return -in.inRange<int>(1, 5);
        case 7:
            return in.inRange<int>(usual, usual + 70000);
        default:
            return in.inRange<int>(0, usual);
    }
}

std::vector<std::uint8_t> Call::bytes(int length) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(length, 0)));
    const auto given = in.bytes(data.size());
    std::copy(given.begin(), given.end(), data.begin());
    return data;
}

void expectCount(int count, int low, int high, const char* exportName) {
    if (count < low || count > high) {
        finding("a count outside its documented range from", exportName);
    }
}

void expectText(const GuardedBuffer& text, std::size_t longest, const char* exportName) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(text.data(), 0, longest + 1));
    if (end == nullptr) {
        finding("a text without its NUL from", exportName);
    }
    if (!text.untouchedFrom(static_cast<std::size_t>(end - text.data()) + 1)) {
        finding("bytes written after a text's NUL by", exportName);
    }
}

// Status 2 shares 1006 with a spoiled reply, so only the other results say that a reply was
// taken. The reply of every exchange then covers every byte read with its CRC.
void expectCleanGcuReplies(const TraceLog& trace, int result, const char* exportName) {
    if (!trace.on || !isStatusResult(result)) {
        return;
    }
    for (const Bytes& reply : trace.exchanges) {
        if (!frame::frameCrcMatches(reply)) {
            finding("a reply that is no single frame with a matching CRC taken by", exportName);
        }
    }
}

int plain(const char* name, int result) {
    expectKnownResult(result, name);
    return result;
}

// ---- Node-addressed ------------------------------------------------------------------------

// A raw transaction into the host's buffer of its stated capacity plus one.
int rawNode(Call& c, int kind) {
    const char* name = kind == 0   ? "qelHWReadCommand"
                       : kind == 1 ? "qelHWWriteCommand"
                                   : "qelPollingCommand";
    int length = c.length(300);
    const int defaultCapacity = kind == 2 ? 256 : 276;
    const int capacity = length < 1 ? defaultCapacity : length;
    const int stated = length;
    GuardedBuffer reply(static_cast<std::size_t>(capacity) + 1);
    int result = 0;
    if (kind == 2) {
        result = qelPollingCommand(c.anyHandle(), c.node(), c.node(), reply.data(), &length,
                                   c.timeout());
    } else {
        const int dataLength = c.length(267);
        auto data = c.bytes(dataLength);
        auto run = kind == 0 ? &qelHWReadCommand : &qelHWWriteCommand;
        result = run(c.anyHandle(), c.node(), c.node(), c.pointer(data), dataLength, reply.data(),
                     &length, c.timeout());
    }
    expectKnownResult(result, name);
    reply.checkGuards(name);
    if (length != stated) expectCount(length, 0, capacity, name);
    return result;
}

// Exports that copy a reply's data by a count into a buffer of documented size.
int countedCopy(Call& c, const char* name, std::size_t size, bool zeroedLead,
                int (*run)(Call&, unsigned char*, int*)) {
    GuardedBuffer out(size);
    int length = -7;
    const int result = run(c, out.data(), &length);
    expectKnownResult(result, name);
    out.checkGuards(name);
    if (result == CYNOR_OK) {
        expectCount(length, 0, static_cast<int>(size), name);
        expectSentBytes(out.bytes().first(static_cast<std::size_t>(length)), c.terminal.sent(),
                        name);
        if (!out.untouchedFrom(
                std::max<std::size_t>(static_cast<std::size_t>(length), zeroedLead ? 4 : 0))) {
            finding("bytes written beyond the count by", name);
        }
    } else if (!out.untouchedFrom(zeroedLead ? 4 : 0)) {
        finding("an output written on failure by", name);
    }
    return result;
}

int clockRead(Call& c, bool gcu) {
    const char* name = gcu ? "vqQEL412ReadTime" : "qelGetDateTime";
    GuardedBuffer date(gcu ? CYNOR_GCU_DATE_TEXT_SIZE : CYNOR_DATE_TEXT_SIZE);
    GuardedBuffer time(CYNOR_TIME_TEXT_SIZE);
    int detail = 0;
    const int result =
        gcu ? vqQEL412ReadTime(c.anyHandle(), date.text(), time.text(), &detail, c.timeout())
            : qelGetDateTime(c.anyHandle(), c.node(), date.text(), time.text(), c.timeout());
    expectKnownResult(result, name);
    date.checkGuards(name);
    time.checkGuards(name);
    if (result == CYNOR_OK) {
        expectText(date, date.size() - 1, name);
        expectText(time, 6, name);
    } else if (!date.untouchedFrom(0) || !time.untouchedFrom(0)) {
        finding("a clock text written on failure by", name);
    }
    return result;
}

int polling(Call& c, int form) {
    const char* name = "qelPolling";
    GuardedBuffer records(CYNOR_LOG_POLL_RECORDS_SIZE * sizeof(CYNORTextLogRecord));
    auto* r = reinterpret_cast<CYNORTextLogRecord*>(records.data());
    int count = -7;
    int result = 0;
    switch (form) {
        case 0:
            result =
                qelPolling(c.anyHandle(), c.node(), c.node(), r, &count, c.node(), c.timeout());
            break;
        case 1:
            result = qelPollingCompress(c.anyHandle(), c.node(), c.node(), r, &count, c.timeout());
            break;
        default:
            result =
                qelPollingUnCompress(c.anyHandle(), c.node(), c.node(), r, &count, c.timeout());
            break;
    }
    expectKnownResult(result, name);
    records.checkGuards(name);
    if (result == CYNOR_OK) {
        expectCount(count, 0, CYNOR_LOG_POLL_RECORDS_SIZE, name);
        expectLogRecords(records, count, name);
    } else if (count != -7 || !records.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
    return result;
}

int storedLog(Call& c, bool withCarry) {
    const char* name = withCarry ? "qelGetLogRecordCall" : "qelGetLogRecord";
    const int compress = c.in.boolean() ? 1 : c.node();
    const int most = compress == 1 ? 59 : 38;
    GuardedBuffer records(static_cast<std::size_t>(most) * sizeof(CYNORTextLogRecord));
    auto* r = reinterpret_cast<CYNORTextLogRecord*>(records.data());
    int count = -7;
    int result = 0;
    GuardedBuffer carryOut(CYNOR_LOG_CARRY_SIZE);
    int carryLength = -7;
    if (withCarry) {
        const int carryInLength = c.length(compress == 1 ? 11 : 18);
        auto carryIn = c.bytes(carryInLength);
        result = qelGetLogRecordCall(c.anyHandle(), c.node(), c.node(), r, &count, compress,
                                     c.pointer(carryIn), carryInLength, carryOut.data(),
                                     &carryLength, c.timeout());
        carryOut.checkGuards(name);
    } else {
        result =
            qelGetLogRecord(c.anyHandle(), c.node(), c.node(), r, &count, compress, c.timeout());
    }
    expectKnownResult(result, name);
    records.checkGuards(name);
    if (result == CYNOR_OK) {
        expectCount(count, 0, most, name);
        expectLogRecords(records, count, name);
        if (withCarry) expectCount(carryLength, 0, compress == 1 ? 11 : 18, name);
    } else if (count != -7 || !records.untouchedFrom(0) || !carryOut.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
    return result;
}

// ---- Channels and the library --------------------------------------------------------------

int rawRead(Call& c, bool qel) {
    const char* name = qel ? "qelReadData" : "CYNORReadData";
    int length = c.length(300);
    const int maximum =
        length < 1 ? (qel ? CYNOR_QEL_READ_CAPACITY : CYNOR_RAW_READ_CAPACITY) : length;
    const int stated = length;
    GuardedBuffer buffer(static_cast<std::size_t>(maximum) + 1);
    const int result =
        (qel ? &qelReadData : &CYNORReadData)(c.anyHandle(), buffer.data(), &length, c.timeout());
    expectKnownResult(result, name);
    buffer.checkGuards(name);
    if (result == CYNOR_OK || result == CYNOR_E_SHORT_REPLY) {
        expectCount(length, 0, maximum, name);
    } else if (length != (qel ? 0 : stated)) {
        finding("a length left wrong after a failed read by", name);
    }
    return result;
}

int rawWrite(Call& c) {
    const int length = c.length(600);
    auto data = c.bytes(length);
    int written = -7;
    auto run = c.in.boolean() ? &CYNORWriteData : &qelWriteData;
    const int result = run(c.anyHandle(), c.pointer(data), length, &written, 0);
    expectKnownResult(result, "CYNORWriteData");
    if (result == CYNOR_OK) expectCount(written, 1, length, "CYNORWriteData");
    return result;
}

// An option set (in its range now and then outside it), then read back.
int channelOption(Call& c) {
    const int option = c.in.inRange<int>(0, 4);
    const int value = c.in.inRange<int>(0, 3) == 3 ? c.in.integral<int>()
                                                   : c.in.inRange<int>(-1, CYNOR_MAX_GAP_MS);
    const int set = CYNORSetChannelOption(c.anyHandle(), option, value);
    expectKnownResult(set, "CYNORSetChannelOption");
    int read = -7;
    const int got = CYNORGetChannelOption(c.handle, option, &read);
    expectKnownResult(got, "CYNORGetChannelOption");
    if (got != CYNOR_OK && read != -7) finding("an option written on failure");
    if (set == CYNOR_OK && got == CYNOR_OK && read != value) {
        finding("an option that does not read back as set");
    }
    return set;
}

// A checking callback in place of the harness's recording one, or none: the replies of the
// input's later calls then go unrecorded (the harness sets its own again for the next input).
int traceCallback(Call& c) {
    const int result = CYNORSetTraceCallback(c.in.boolean() ? &checkedTrace : nullptr, nullptr);
    c.trace.on = false;
    return plain("CYNORSetTraceCallback", result);
}

// The texts of the library: never NULL, never longer than stated.
int libraryTexts(Call& c) {
    const char* meaning = CYNORResultText(c.in.integral<int>());
    const char* cause = CYNORLastErrorText();
    const char* version = CYNORVersion();
    if (meaning == nullptr || cause == nullptr || version == nullptr ||
        std::strlen(cause) >= CYNOR_LAST_ERROR_TEXT_SIZE ||
        std::strcmp(version, CYNOR_VERSION_STRING) != 0) {
        finding("a library text that is NULL, too long or not the header's version");
    }
    return CYNOR_OK;
}

}  // namespace cynor::fuzz
