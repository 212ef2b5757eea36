// The node-addressed exports: transactions, clock, memory, version, maintenance, cards and
// the transaction log.
#include <algorithm>
#include <cstring>

#include "cynor.h"
#include "hostile/call_check.h"
#include "hostile/export_cases.h"

namespace cynor::hostile {
namespace {

// Kept as an int because it is multiplied with int counts and capacities.
constexpr int kRecordSize = static_cast<int>(sizeof(CYNORTextLogRecord));
constexpr int kPolledRecords = 255;
// The largest record counts of one log read, by compress mode. They size the guarded array and
// bound the returned count, so a record too many falls outside the array.
constexpr int kCompressedRecords = 59;
constexpr int kUncompressedRecords = 38;

const Exchange kTransaction{ExchangeKind::NodeTransaction};
const Exchange kPolling{ExchangeKind::NodePolling};

// Results after which the reply length was written: the reply's CRC had matched.
bool lengthWritten(int result) {
    // Together with lengthUntouched this sorts results into three groups. A code in neither list
    // says nothing certain about the length, and checkReplyLength then makes no demand on it.
    switch (result) {
        case 0:
        case CYNOR_E_STATUS1_OR_BAD_NAME:
        case CYNOR_E_SHORT_REPLY:
        case CYNOR_E_NO_END_BYTE:
        case CYNOR_E_STATUS3:
        case CYNOR_E_STATUS4:
            return true;
        default:
            return false;
    }
}

// Results after which it cannot have been: the transaction ended before its CRC matched.
bool lengthUntouched(int result) {
    switch (result) {
        case CYNOR_E_IO_FAILED:
        case CYNOR_E_BAD_HANDLE:
        case CYNOR_E_TIMEOUT:
        case CYNOR_E_WAIT_FAILED:
        case CYNOR_E_NO_DATA:
            return true;
        default:
            // Positive results below 1000 also count as ending before the CRC. Zero, negative
            // values and unlisted codes from 1000 upwards do not.
            return result > 0 && result < 1000;
    }
}

// stated is the value the caller put into the length, capacity the room that value stands for.
// They differ when 0 is passed: stated is then 0, while capacity is the default of 256 or 276.
// After an early failure the length must still be the stated value, not the capacity.
void checkReplyLength(CallCheck& check, int result, int length, int stated, int capacity) {
    if (lengthWritten(result)) {
        check.expect(length >= 0 && length <= capacity, "replyLength " + std::to_string(length) +
                                                            " beyond the capacity " +
                                                            std::to_string(capacity));
        // No complete reply is shorter than 13 bytes. With a capacity of 1 the length can be 1 at
        // the most, so a result of 0 there breaks this rule.
        check.expect(result != 0 || length >= 13,
                     "a reply of " + std::to_string(length) + " bytes succeeded");
    } else if (lengthUntouched(result)) {
        check.expect(length == stated,
                     "replyLength changed by a failure before the reply's CRC matched");
    }
}

// frameType selects the export: 0x00 reads, 0x01 writes, and other values poll, in which case the
// payload is not sent. A capacity of 0 asks for the default. For example, polling with capacity 20
// gives most = 20 and a guarded reply of 21 bytes; with capacity 0 it gives 256 and 257.
CallOutcome rawTransaction(const CallContext& context, int frameType, int payloadSize,
                           int capacity) {
    CallCheck check;
    const int defaultCapacity = frameType == 0x10 ? 256 : 276;
    const int most = capacity > 0 ? capacity : defaultCapacity;
    // At least one byte is allocated so that data points at real memory even for an empty payload;
    // the export is still told the true payloadSize.
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(payloadSize, 1)),
                                            0x3C);
    Guarded& data = check.input("data", payload.data(), payload.size());
    // The extra byte is for the NUL that follows the reply, so a reply that fills the capacity
    // still has room for it.
    Guarded& reply = check.output("reply", static_cast<std::size_t>(most) + 1, Written::Any);
    // This value goes both ways: it starts as the stated capacity and comes back as the reply's
    // length.
    int* length = check.intOutput("replyLength", Written::Any, capacity);
    int result = 0;
    if (frameType == 0x00) {
        result = qelHWReadCommand(context.handle, kNode, 0x01, data.data(), payloadSize,
                                  reply.data(), length, context.timeoutMs);
    } else if (frameType == 0x01) {
        result = qelHWWriteCommand(context.handle, kNode, 0x30, data.data(), payloadSize,
                                   reply.data(), length, context.timeoutMs);
    } else {
        result =
            qelPollingCommand(context.handle, kNode, 0x00, reply.data(), length, context.timeoutMs);
    }
    checkReplyLength(check, result, *length, capacity, most);
    // The bounds are tested again because the length is used as an index into the guarded buffer.
    // The NUL is not demanded on serial channels.
    if (result == 0 && !context.serial && *length >= 0 && *length <= most) {
        check.expect(reply.data()[*length] == 0, "no NUL after the reply");
    }
    return {result, check.finish(result)};
}

// Checks a stricter contract than the raw calls. On success the length lies in 0 to 254 and the
// bytes behind it stay untouched. On failure the length and the first four bytes of out are 0, and
// nothing beyond those four is written.
CallOutcome readCommandEx(const CallContext& context) {
    CallCheck check;
    Guarded& out = check.output("out", 254, Written::Any);
    int* outLength = check.intOutput("outLength", Written::Any);
    const int result = qelHWReadCommandEX(context.handle, kNode, 0x01, nullptr, 0, out.data(),
                                          outLength, context.timeoutMs);
    const std::uint8_t* bytes = out.data();
    if (result == 0) {
        check.expect(*outLength >= 0 && *outLength <= 254,
                     "outLength " + std::to_string(*outLength));
        // The first four bytes may be written whatever the length, so the untouched part starts at
        // byte 4 or later: a length of 2 checks from 4, a length of 10 from 10.
        check.expect(out.untouchedFrom(static_cast<std::size_t>(std::max(*outLength, 4))),
                     "out written past outLength");
    } else {
        check.expect(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0,
                     "the first four bytes of out are not 0 after a failure");
        check.expect(*outLength == 0, "outLength is not 0 after a failure");
        check.expect(out.untouchedFrom(4), "out written after a failure");
    }
    return {result, check.finish(result)};
}

// The export takes no buffers, so there is nothing to guard and the outcome carries an empty
// report.
CallOutcome restart(const CallContext& context) {
    return {qelRestart(context.handle, kNode, context.timeoutMs), {}};
}

CallOutcome getDateTime(const CallContext& context) {
    CallCheck check;
    Guarded& date = check.output("dateText", 11, Written::OnSuccess);
    Guarded& time = check.output("timeText", 7, Written::OnSuccess);
    const int result =
        qelGetDateTime(context.handle, kNode, date.text(), time.text(), context.timeoutMs);
    if (result == 0) {
        // The date may vary in length, so it is enough that a NUL lies somewhere in the 11 bytes.
        // The time has a fixed length and is checked at index 6.
        check.expect(std::memchr(date.data(), 0, 11) != nullptr, "dateText holds no NUL");
        check.expect(time.data()[6] == 0, "timeText is not 6 characters and a NUL");
    }
    return {result, check.finish(result)};
}

// The longest texts the export reads, without their NUL, or texts that end early.
CallOutcome setDateTime(const CallContext& context, bool shortTexts) {
    CallCheck check;
    // The explicit length keeps the NUL inside the string; the constructor without it would stop
    // before the NUL. The guarded input is then just these two bytes, and the export has to stop
    // at the NUL. The long text has nine characters and no terminator, so reading a tenth leaves
    // the input.
    Guarded& date = check.input("dateText", shortTexts ? std::string("2\0", 2) : "202403155");
    // The short form is a lone NUL, an empty text; the long form has six digits and no terminator.
    Guarded& time = check.input("timeText", shortTexts ? std::string("\0", 1) : "134509");
    const int result =
        qelSetDateTime(context.handle, kNode, date.text(), time.text(), context.timeoutMs);
    return {result, check.finish(result)};
}

// Asks for 256 bytes although out holds 254, so the export must limit what it copies to the buffer
// and not to the request.
CallOutcome getMemoryData(const CallContext& context) {
    CallCheck check;
    Guarded& out = check.output("out", 254, Written::OnSuccess);
    int* outLength = check.intOutput("outLength", Written::Any);
    const int result =
        qelGetMemoryData(context.handle, kNode, out.data(), outLength, 0, 256, context.timeoutMs);
    // After a failure the length may still describe the raw reply, which can be up to 276 bytes
    // and so larger than out. It is a valid data length on success only.
    const int most = result == 0 ? 254 : 276;
    check.expect(*outLength >= 0 && *outLength <= most, "outLength " + std::to_string(*outLength));
    // Reads as an implication: if the call failed before a reply was accepted, the length must be
    // 0.
    check.expect(!lengthUntouched(result) || *outLength == 0,
                 "outLength " + std::to_string(*outLength) + " after a failure before any reply");
    return {result, check.finish(result)};
}

CallOutcome setMemoryData(const CallContext& context) {
    CallCheck check;
    const std::vector<std::uint8_t> bytes(256, 0x6B);
    // The guarded input is as long as the length passed to the export, so reading one byte more
    // leaves it.
    Guarded& data = check.input("data", bytes.data(), bytes.size());
    const int result =
        qelSetMemoryData(context.handle, kNode, data.data(), 0x100, 256, context.timeoutMs);
    return {result, check.finish(result)};
}

CallOutcome getVersion(const CallContext& context) {
    CallCheck check;
    Guarded& version = check.output("version", 10, Written::OnSuccess);
    // Passes 0 where the other calls pass the context's timeout; the entry for this export in
    // addNodeCases has 1000 in its Exchange.
    const int result = qelGetVersion(context.handle, kNode, version.text(), 0);
    return {result, check.finish(result)};
}

// Serves the exports that share this signature and take no buffers, so the result code is the
// whole outcome.
CallOutcome simple(int(CYNOR_CALL* command)(int, int, unsigned int), const CallContext& context) {
    return {command(context.handle, kNode, context.timeoutMs), {}};
}

// size is both the length of the guarded input and the length told to the export, so a read beyond
// the stated size is a read beyond the input.
CallOutcome rawCard(int(CYNOR_CALL* command)(int, int, const unsigned char*, int, unsigned int),
                    int size, const CallContext& context) {
    CallCheck check;
    const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0x47);
    Guarded& card = check.input("card", bytes.data(), bytes.size());
    const int result = command(context.handle, kNode, card.data(), size, context.timeoutMs);
    return {result, check.finish(result)};
}

CallOutcome digitCard(int(CYNOR_CALL* command)(int, int, const char*, int, unsigned int),
                      bool shortText, const CallContext& context) {
    CallCheck check;
    // 14 digits and no NUL: the export reads digitCount characters at most; or a text that
    // ends before digitCount.
    Guarded& digits =
        check.input("digits", shortText ? std::string("12\0", 3) : std::string("12345678901234"));
    // The count stays 14 for the short text too, where three bytes can be read: the export must
    // stop at the NUL and not rely on the count.
    const int result = command(context.handle, kNode, digits.text(), 14, context.timeoutMs);
    return {result, check.finish(result)};
}

// A store read by address: card memory (304 bytes, capacity 320) or the stored log (704, 720).
CallOutcome storeRead(int(CYNOR_CALL* read)(int, int, unsigned char*, int*, int, int, unsigned int),
                      int outSize, int capacity, const CallContext& context) {
    CallCheck check;
    Guarded& out = check.output("out", static_cast<std::size_t>(outSize), Written::OnSuccess);
    int* outLength = check.intOutput("outLength", Written::Any);
    const int result = read(context.handle, kNode, out.data(), outLength, 0, 0, context.timeoutMs);
    // On success the data has to fit out, 304 or 704 bytes. After a failure the length may go up
    // to the reply capacity, 320 or 720, which is more than out holds.
    const int most = result == 0 ? outSize : capacity;
    check.expect(*outLength >= 0 && *outLength <= most, "outLength " + std::to_string(*outLength));
    // A failure before a reply leaves the capacity in the length here, whereas getMemoryData
    // expects 0 in the same situation.
    check.expect(!lengthUntouched(result) || *outLength == capacity,
                 "outLength " + std::to_string(*outLength) + " after a failure before any reply");
    if (result == 0) {
        // Clamping at 0 keeps a negative length from turning into a huge unsigned offset; the
        // range check above has already reported it.
        check.expect(out.untouchedFrom(static_cast<std::size_t>(std::max(*outLength, 0))),
                     "out written past outLength");
    }
    return {result, check.finish(result)};
}

void checkRecords(CallCheck& check, int result, const Guarded& records, int count, int most) {
    // After a failure neither value is judged here; both outputs are registered as written on
    // success, and finish receives the result.
    if (result != 0) return;
    check.expect(count >= 0 && count <= most, "count " + std::to_string(count));
    // The count is turned into a byte offset: with 48 records, everything from 48 * kRecordSize
    // onwards must be untouched. A negative count is clamped to 0 before the conversion to
    // unsigned.
    check.expect(records.untouchedFrom(static_cast<std::size_t>(std::max(count, 0)) * kRecordSize),
                 "records written past count");
}

using PollingFunction = int(CYNOR_CALL*)(int, int, int, CYNORTextLogRecord*, int*, unsigned int);

// A null poll selects qelPolling, which takes compress as an argument. With one of the dedicated
// exports compress is not used, as the function itself fixes the mode.
CallOutcome polling(PollingFunction poll, int compress, const CallContext& context) {
    CallCheck check;
    Guarded& records = check.output("records", kPolledRecords * kRecordSize, Written::OnSuccess);
    int* count = check.intOutput("count", Written::OnSuccess);
    const int result =
        poll == nullptr ? qelPolling(context.handle, kNode, 0x00, records.as<CYNORTextLogRecord>(),
                                     count, compress, context.timeoutMs)
                        : poll(context.handle, kNode, 0x00, records.as<CYNORTextLogRecord>(), count,
                               context.timeoutMs);
    checkRecords(check, result, records, *count, kPolledRecords);
    return {result, check.finish(result)};
}

// One log read with a carry from an earlier call. compress decides three sizes together: up to 59
// records and 11 carried bytes when it is 1, up to 38 records and 18 carried bytes otherwise.
// Changing one without the others would let the guards miss an overrun or report a false one.
CallOutcome logRecordCall(int compress, const CallContext& context) {
    CallCheck check;
    const int most = compress == 1 ? kCompressedRecords : kUncompressedRecords;
    const int carryInLength = compress == 1 ? 11 : 18;
    Guarded& records =
        check.output("records", static_cast<std::size_t>(most) * kRecordSize, Written::OnSuccess);
    int* count = check.intOutput("count", Written::OnSuccess);
    const std::vector<std::uint8_t> carried(static_cast<std::size_t>(carryInLength), 0x01);
    Guarded& carryIn = check.input("carryIn", carried.data(), carried.size());
    // Sized for the larger carry of 18 bytes in both modes; the length check below applies the
    // tighter limit of the mode.
    Guarded& carryOut = check.output("carryOut", 18, Written::OnSuccess);
    int* carryOutLength = check.intOutput("carryOutLength", Written::OnSuccess);
    const int result = qelGetLogRecordCall(
        context.handle, kNode, 0, records.as<CYNORTextLogRecord>(), count, compress, carryIn.data(),
        carryInLength, carryOut.data(), carryOutLength, context.timeoutMs);
    checkRecords(check, result, records, *count, most);
    if (result == 0) {
        // Allows lengths from 0 up to carryInLength itself, 11 or 18, so the carry returned by one
        // call fits as the input of the next in the same mode.
        check.expect(*carryOutLength >= 0 && *carryOutLength < carryInLength + 1,
                     "carryOutLength " + std::to_string(*carryOutLength));
    }
    return {result, check.finish(result)};
}

// The same limits as logRecordCall, for the export that takes no carry from its caller.
CallOutcome logRecord(int compress, const CallContext& context) {
    CallCheck check;
    const int most = compress == 1 ? kCompressedRecords : kUncompressedRecords;
    Guarded& records =
        check.output("records", static_cast<std::size_t>(most) * kRecordSize, Written::OnSuccess);
    int* count = check.intOutput("count", Written::OnSuccess);
    const int result = qelGetLogRecord(context.handle, kNode, 0, records.as<CYNORTextLogRecord>(),
                                       count, compress, context.timeoutMs);
    checkRecords(check, result, records, *count, most);
    return {result, check.finish(result)};
}

}  // namespace

void addNodeCases(std::vector<ExportCase>& cases) {
    const std::set<int> read = nodeTransactionCodes();
    const std::set<int> write = with(read, {1009});
    const std::set<int> polled = with(read, {1010});
    const std::set<int> logged = with(read, {1009, 1010});
    const TerminalCases add(cases, Family::Node);
    using C = const CallContext&;

    add("qelHWReadCommand", {kTransaction}, read, [](C c) { return rawTransaction(c, 0, 4, 0); });
    add("qelHWReadCommand/cap13", {kTransaction}, read,
        [](C c) { return rawTransaction(c, 0, 0, 13); });
    add("qelHWReadCommand/cap1", {kTransaction}, read,
        [](C c) { return rawTransaction(c, 0, 0, 1); });
    add("qelHWWriteCommand", {kTransaction}, write,
        [](C c) { return rawTransaction(c, 1, 20, 0); });
    add("qelHWWriteCommand/max267", {kTransaction}, write,
        [](C c) { return rawTransaction(c, 1, 267, 0); });
    add("qelPollingCommand", {kPolling}, read, [](C c) { return rawTransaction(c, 0x10, 0, 0); });
    add("qelPollingCommand/cap20", {kPolling}, read,
        [](C c) { return rawTransaction(c, 0x10, 0, 20); });
    add("qelPollingCommand/cap1", {kPolling}, read,
        [](C c) { return rawTransaction(c, 0x10, 0, 1); });
    add("qelHWReadCommandEX", {kTransaction}, read, readCommandEx);
    add("qelRestart", {{ExchangeKind::NodeRestart}}, read, restart);

    add("qelGetDateTime", {kTransaction}, read, getDateTime);
    add("qelSetDateTime", {kTransaction}, write, [](C c) { return setDateTime(c, false); });
    add("qelSetDateTime/short", {kTransaction}, write, [](C c) { return setDateTime(c, true); });
    add("qelGetMemoryData", {{ExchangeKind::NodeTransaction, 0, 2}}, write, getMemoryData);
    add("qelSetMemoryData", {kTransaction}, write, setMemoryData);
    add("qelGetVersion", {{ExchangeKind::NodeTransaction, 1000, 2}}, write, getVersion);
    add("qelEraseFlash", {kTransaction}, write, [](C c) { return simple(qelEraseFlash, c); });
    add("qelDeleteAllLog", {kTransaction}, write, [](C c) { return simple(qelDeleteAllLog, c); });
    add("qelDeleteAllCard", {kTransaction}, write, [](C c) { return simple(qelDeleteAllCard, c); });
    add("qelRestartSet", {kTransaction}, write, [](C c) { return simple(qelRestartSet, c); });

    add("qelAddCard", {kTransaction}, write, [](C c) { return rawCard(qelAddCard, 14, c); });
    add("qelDelCard", {kTransaction}, write, [](C c) { return rawCard(qelDelCard, 20, c); });
    add("qelDelCard/max267", {kTransaction}, write,
        [](C c) { return rawCard(qelDelCard, 267, c); });
    add("qelAddZCard", {kTransaction}, write, [](C c) { return digitCard(qelAddZCard, false, c); });
    add("qelAddZCard/short", {kTransaction}, write,
        [](C c) { return digitCard(qelAddZCard, true, c); });
    add("qelDelZCard", {kTransaction}, write, [](C c) { return digitCard(qelDelZCard, false, c); });
    add("qelGetCardData", {kTransaction}, write,
        [](C c) { return storeRead(qelGetCardData, 304, 320, c); });

    add("qelPolling", {kPolling}, polled, [](C c) { return polling(nullptr, 1, c); });
    add("qelPolling/raw", {kPolling}, polled, [](C c) { return polling(nullptr, 0, c); });
    add("qelPollingCompress", {kPolling}, polled,
        [](C c) { return polling(qelPollingCompress, 1, c); });
    add("qelPollingUnCompress", {kPolling}, polled,
        [](C c) { return polling(qelPollingUnCompress, 0, c); });
    add("qelGetLogData", {kTransaction}, write,
        [](C c) { return storeRead(qelGetLogData, 704, 720, c); });
    add("qelGetLogRecordCall", {kTransaction}, logged, [](C c) { return logRecordCall(1, c); });
    add("qelGetLogRecordCall/raw", {kTransaction}, logged, [](C c) { return logRecordCall(0, c); });
    add("qelGetLogRecord", {kTransaction}, logged, [](C c) { return logRecord(1, c); });
    add("qelGetLogRecord/raw", {kTransaction}, logged, [](C c) { return logRecord(0, c); });
}

}  // namespace cynor::hostile
