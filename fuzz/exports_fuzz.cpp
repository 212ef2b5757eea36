// Every command and engine export over a channel of the in-memory platform whose terminal
// answers as the fuzz input says. Caller buffers have exactly the sizes the header documents
// and lie between guard bytes; after each call the result code, the guards, the counts, the
// texts and records, what stays untouched on failure and the count rule (no byte handed out
// that never arrived) are checked.
//
// Input: two bytes giving the length of the call part, low byte first; the call part: how the
// channel is opened (TCP or serial, the registry mutex's answers), then up to three export
// calls, each an export number and its arguments; then the terminal's part: one reply record
// for each request the library writes (see FuzzTerminal), read as the requests come.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cynor.h"
#include "fuzz_support.h"
#include "platform/memory/control.h"

namespace {

using namespace cynor::fuzz;
namespace memory = cynor::platform::memory;

// The peer and the open in LLVMFuzzerTestOneInput both use this port. If the two differed, the
// open would not meet the fuzzed terminal.
constexpr std::uint16_t kPort = 4001;
// Has to agree with the "COM5" literal given to CYNOROpenChannel, because the serial peer is
// registered under this number.
constexpr int kComNumber = 5;
// Several calls share one channel, so a later call runs against whatever buffered bytes or state
// an earlier one left behind. The loop ends sooner when the call part runs out.
constexpr std::size_t kMaxCalls = 3;

// Everything one call needs: the input, the channel and the terminal on its far end.
struct Call {
    // The call part of the input. Arguments are drawn from it while the calls run, so adding,
    // removing or reordering a draw changes what saved inputs mean.
    FuzzInput& in;
    // Kept for sent(), against which countedCopy and block compare the bytes an export hands out.
    FuzzTerminal& terminal;
    // The handle from the one open of this run. No export in the table closes it, so it has to
    // stay valid until the final close.
    int handle;
    std::string scratch;  // a folder of this process for the files of dumps and conversions

    // The channel's handle, now and then any other number.
    int anyHandle() { return in.inRange<int>(0, 15) == 15 ? in.integral<int>() : handle; }
    // Any int at all, negative ones included. It also serves for other int arguments that have no
    // narrower range here, such as the compress value in storedLog.
    int node() { return in.integral<int>(); }
    unsigned timeout() { return in.inRange<unsigned>(0, 3000); }
    // A length near the range an export accepts, now and then far outside it.
    int length(int usual) {
        // Of the eight outcomes, 0 to 5 give a length from 0 to usual, 6 gives -1 to -5, and 7
        // gives usual or more. With usual = 300 that means 0..300, -5..-1 or 300..70300.
        switch (in.inRange<int>(0, 7)) {
            case 6:
                return -in.inRange<int>(1, 5);
            case 7:
                return in.inRange<int>(usual, usual + 70000);
            default:
                return in.inRange<int>(0, usual);
        }
    }
    // An input byte string of exactly its length (NULL now and then).
    std::vector<std::uint8_t> bytes(int length) {
        // A negative length gives an empty vector, while the caller still passes the negative
        // number to the export. The storage is sized to the length, so a memory checker such as
        // AddressSanitizer can notice a read past it.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(length, 0)));
        // Copies as many bytes as were given; a position they do not cover keeps the vector's
        // zero.
        const auto given = in.bytes(data.size());
        std::copy(given.begin(), given.end(), data.begin());
        return data;
    }
    // One value in 32 gives NULL while the length stays as drawn, so an export can meet NULL with
    // a positive length. An empty vector's data() may be null too. The non-const reference keeps a
    // temporary from being passed, whose storage would be gone before the export reads it.
    const unsigned char* pointer(std::vector<std::uint8_t>& data) {
        return in.inRange<int>(0, 31) == 31 ? nullptr : data.data();
    }
    // The names are fixed, so callers unlink their files after use; otherwise the next call would
    // find the old content.
    std::string file(const char* name) const { return scratch + "/" + name; }
};

// Both bounds are inclusive. Callers preset their counts to -7, so an export that reports success
// without setting its count falls below the lower bound of 0 and is caught here too.
void expectCount(int count, int low, int high, const char* exportName) {
    if (count < low || count > high) {
        finding("a count outside its documented range from", exportName);
    }
}

// longest leaves out the NUL, so the buffer needs at least longest + 1 bytes. For a 7-byte time
// buffer longest is 6: the NUL may stand at index 0 to 6, and each byte after it must still hold
// the fill.
void expectText(const GuardedBuffer& text, std::size_t longest, const char* exportName) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(text.data(), 0, longest + 1));
    if (end == nullptr) {
        finding("a text without its NUL from", exportName);
    }
    // Needs a non-null end, so finding() above must not return. With the NUL at index 6 the check
    // starts at 7; with an empty text it starts at 1.
    if (!text.untouchedFrom(static_cast<std::size_t>(end - text.data()) + 1)) {
        finding("bytes written after a text's NUL by", exportName);
    }
}

// Plain character comparison, independent of the locale. A length of 0 counts as digits, and the
// caller must know that length characters are readable, since no NUL is looked for.
bool isDigitText(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Call it after expectCount, because count is trusted here as the number of records that fit in
// the buffer. A negative count would skip the loop and then turn into a huge offset.
void expectLogRecords(const GuardedBuffer& buffer, int count, const char* exportName) {
    const auto* records = reinterpret_cast<const CYNORTextLogRecord*>(buffer.data());
    for (int i = 0; i < count; ++i) {
        const CYNORTextLogRecord& r = records[i];
        // DateTime must be closed by a NUL at index 19 and Node by one at index 4, which leaves
        // room for 19 and 4 characters. Code runs from 1 to 4, Flag is 0 or 1, and both reserved
        // bytes must have been cleared.
        if (r.Code < 1 || r.Code > 4 || (r.Flag != 0 && r.Flag != 1) || r.DateTime[19] != '\0' ||
            r.Node[4] != '\0' || r.Reserved[0] != 0 || r.Reserved[1] != 0) {
            finding("a log record with a field out of its layout from", exportName);
        }
    }
    // The count has to cover each record that was written: with a count of 2, everything from
    // offset 2 * sizeof(CYNORTextLogRecord) on must still hold the fill.
    if (!buffer.untouchedFrom(static_cast<std::size_t>(count) * sizeof(CYNORTextLogRecord))) {
        finding("a log record written beyond the count by", exportName);
    }
}

void expectEventRecords(const GuardedBuffer& buffer, int count, const char* exportName) {
    const auto* records = reinterpret_cast<const CYNOREventRecord*>(buffer.data());
    // 255 is the number of records that events() allocates; the cap keeps the loop inside that
    // buffer.
    const int written = std::min(count, 255);
    for (int i = 0; i < written; ++i) {
        // A skipped record is recognised by the first byte of Date alone. The mark is cast to char
        // to match the field: where char is signed, a mark of 0x80 or more would otherwise never
        // compare equal.
        const CYNOREventRecord& r = records[i];
        // An event too short to decode leaves its record as it was.
        if (r.Date[0] == static_cast<char>(GuardedBuffer::kMark)) continue;
        // Date is eight digits beginning with "20" and Time is six, each followed at once by its
        // NUL, as in "20240131" and "235959". Text may have any content but needs a NUL within its
        // own array.
        if (std::memcmp(r.Date, "20", 2) != 0 || !isDigitText(r.Date, 8) || r.Date[8] != '\0' ||
            !isDigitText(r.Time, 6) || r.Time[6] != '\0' ||
            std::memchr(r.Text, 0, sizeof r.Text) == nullptr || r.FlagBit > 1) {
            finding("an event record with a field out of its layout from", exportName);
        }
    }
    if (!buffer.untouchedFrom(static_cast<std::size_t>(written) * sizeof(CYNOREventRecord))) {
        finding("an event record written beyond the count by", exportName);
    }
}

// ---- The exports --------------------------------------------------------------------------

using Export = std::function<void(Call&)>;

// A raw transaction into the host's buffer of its stated capacity plus one.
void rawNode(Call& c, int kind) {
    const char* name = kind == 0   ? "qelHWReadCommand"
                       : kind == 1 ? "qelHWWriteCommand"
                                   : "qelPollingCommand";
    // Goes in as the stated capacity and comes back as the count. The drawn value may be zero,
    // negative or far above what a reply can fill.
    int length = c.length(300);
    // Capacity assumed when the stated length is below 1: 256 bytes for polling, 276 for the read
    // and write commands.
    const int defaultCapacity = kind == 2 ? 256 : 276;
    const int capacity = length < 1 ? defaultCapacity : length;
    // Kept because the export may overwrite length, and the check at the end has to tell a changed
    // value from an untouched one.
    const int stated = length;
    // A stated length of 300 gives 301 bytes and a length of 0 gives 277 for a read command. A
    // write past that extra byte lands in the guard.
    GuardedBuffer reply(static_cast<std::size_t>(capacity) + 1);
    int result = 0;
    if (kind == 2) {
        result = qelPollingCommand(c.anyHandle(), c.node(), c.node(), reply.data(), &length,
                                   c.timeout());
    } else {
        // The payload length is drawn apart from the reply capacity, so a long payload can meet a
        // tiny reply buffer and the other way round.
        const int dataLength = c.length(267);
        auto data = c.bytes(dataLength);
        auto run = kind == 0 ? &qelHWReadCommand : &qelHWWriteCommand;
        result = run(c.anyHandle(), c.node(), c.node(), c.pointer(data), dataLength, reply.data(),
                     &length, c.timeout());
    }
    expectKnownResult(result, name);
    reply.checkGuards(name);
    // An unchanged length is accepted as it is: a call refused with length -3 leaves -3, which the
    // range check would wrongly report. For a stated length of 1 or more, an unchanged value
    // equals the capacity and is in range anyway.
    if (length != stated) expectCount(length, 0, capacity, name);
}

// Like rawNode, but with an errorDetail output that may be written for one result code alone. Kind
// 2 states no capacity: its reply buffer has a fixed 2048 bytes and its length is preset to -3, to
// show whether it was written.
void rawGcu(Call& c, int kind) {
    const char* name = kind == 0   ? "vqQEL412Set"
                       : kind == 1 ? "vqQEL412PollingCommand"
                                   : "vqQEL412Dump";
    int length = kind == 2 ? -3 : c.length(1200);
    // A stated length below 1 stands for 65535 bytes in kinds 0 and 1, so the buffer must really
    // be that large, or a long but permitted reply would hit the guards.
    const int capacity = kind == 2 ? 2048 : length < 1 ? 65535 : length;
    const int stated = length;
    GuardedBuffer reply(static_cast<std::size_t>(capacity) + 1);
    // A preset that shows whether the export wrote errorDetail; it is compared again after the
    // call.
    int detail = -7;
    int result = 0;
    if (kind == 1) {
        result = vqQEL412PollingCommand(c.anyHandle(), c.node(), reply.data(), &length, &detail,
                                        c.timeout());
    } else {
        const int payloadLength = c.length(600);
        auto payload = c.bytes(payloadLength);
        result = kind == 0 ? vqQEL412Set(c.anyHandle(), c.node(), c.pointer(payload), payloadLength,
                                         reply.data(), &length, &detail, c.timeout())
                           : vqQEL412Dump(c.anyHandle(), c.pointer(payload), payloadLength,
                                          reply.data(), &length, &detail, c.timeout());
    }
    expectKnownResult(result, name);
    reply.checkGuards(name);
    // Same rule as in rawNode: a length still equal to the stated one is not judged, as a refused
    // call may leave it negative or zero.
    if (length != stated) expectCount(length, 0, capacity, name);
    // errorDetail has to keep its preset unless the result is CYNOR_E_STATUS1_OR_BAD_NAME. With
    // that result its value is not checked.
    if (detail != -7 && result != CYNOR_E_STATUS1_OR_BAD_NAME) {
        finding("errorDetail written without status 1 by", name);
    }
}

// Exports that copy a reply's data by a count into a buffer of documented size.
void countedCopy(Call& c, const char* name, std::size_t size,
                 const std::function<int(Call&, unsigned char*, int*)>& run, bool zeroedLead) {
    // size is fixed by the caller and never told to the export, so the guards are what shows an
    // export writing more than its documented maximum.
    GuardedBuffer out(size);
    // Preset outside the valid range, so a success that leaves it unset fails the count check.
    int length = -7;

    const int result = run(c, out.data(), &length);
    expectKnownResult(result, name);
    out.checkGuards(name);
    if (result == CYNOR_OK) {
        // Must come before first(length) below: a negative or oversized length would otherwise
        // form a span outside the buffer.
        expectCount(length, 0, static_cast<int>(size), name);
        // Each byte counted as data must come from what the terminal sent, so stale or
        // uninitialised memory handed out as reply data is noticed.
        expectSentBytes(out.bytes().first(static_cast<std::size_t>(length)), c.terminal.sent(),
                        name);
        // With zeroedLead the first four bytes may be written whatever the count is. A count of 2
        // then allows writes up to offset 4, and a count of 10 up to offset 10. Without it the
        // count alone sets the limit. On failure the same four bytes stay exempt.
        if (!out.untouchedFrom(
                std::max<std::size_t>(static_cast<std::size_t>(length), zeroedLead ? 4 : 0))) {
            finding("bytes written beyond the count by", name);
        }
    } else if (!out.untouchedFrom(zeroedLead ? 4 : 0)) {
        finding("an output written on failure by", name);
    }
}

// Both clock exports follow one contract: two closed texts on success, two untouched buffers on
// failure. They differ in the date buffer, 12 bytes for the gcu form and 11 for the other, and in
// their arguments.
void clockRead(Call& c, bool gcu) {
    const char* name = gcu ? "vqQEL412ReadTime" : "qelGetDateTime";
    GuardedBuffer date(gcu ? 12 : 11);
    GuardedBuffer time(7);
    int detail = 0;
    const int result =
        gcu ? vqQEL412ReadTime(c.anyHandle(), date.text(), time.text(), &detail, c.timeout())
            : qelGetDateTime(c.anyHandle(), c.node(), date.text(), time.text(), c.timeout());
    expectKnownResult(result, name);
    date.checkGuards(name);
    time.checkGuards(name);
    if (result == CYNOR_OK) {
        // The longest text is one less than the buffer because the NUL needs a place: 11 or 10
        // characters of date, 6 of time.
        expectText(date, date.size() - 1, name);
        expectText(time, 6, name);
    } else if (!date.untouchedFrom(0) || !time.untouchedFrom(0)) {
        finding("a clock text written on failure by", name);
    }
}

// The three forms differ in the export called but share the record layout, the limit of 255
// records and the failure rule, so one set of checks serves them. Findings from each form carry
// the name qelPolling.
void polling(Call& c, int form) {
    const char* name = "qelPolling";
    // Room for the largest permitted count. The export is not told this size, so a 256th record
    // would run into the guard.
    GuardedBuffer records(255 * sizeof(CYNORTextLogRecord));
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
        // The count has to be proven within 0..255 before expectLogRecords uses it as a loop limit
        // and an offset.
        expectCount(count, 0, 255, name);
        expectLogRecords(records, count, name);
    } else if (count != -7 || !records.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
}

// The compress value decides two limits: 1 allows 59 records and a carry of 11 bytes, any other
// value 38 records and 18 bytes. The buffer is sized for the chosen mode, so writing 59 records in
// the other mode hits the guards.
void storedLog(Call& c, bool withCarry) {
    const char* name = withCarry ? "qelGetLogRecordCall" : "qelGetLogRecord";
    // Half of the draws force 1, since an arbitrary int would almost never hit that single value
    // and the compressed path would hardly run.
    const int compress = c.in.boolean() ? 1 : c.node();
    const int most = compress == 1 ? 59 : 38;
    GuardedBuffer records(static_cast<std::size_t>(most) * sizeof(CYNORTextLogRecord));
    auto* r = reinterpret_cast<CYNORTextLogRecord*>(records.data());
    int count = -7;
    int result = 0;
    // Allocated in both forms, at the larger of the two carry sizes, so the failure check below
    // can read it either way. Without a carry the export never sees it and it stays untouched.
    GuardedBuffer carryOut(18);
    int carryLength = -7;
    if (withCarry) {
        // The carry passed in need not come from an earlier call: it is arbitrary bytes, and its
        // length may be wrong for the mode.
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
        // The carry's length is judged by the limit of the mode, so 12 is a finding when compress
        // is 1 and fine otherwise. Its bytes are not compared with anything.
        if (withCarry) expectCount(carryLength, 0, compress == 1 ? 11 : 18, name);
    } else if (count != -7 || !records.untouchedFrom(0) || !carryOut.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
}

// These exports may report a count larger than their buffer: up to 255, while which 0 has 10 bytes
// and the other two have 16. The count is therefore checked against 255, and the guards show
// whether the copy was cut to the buffer.
void block(Call& c, int which) {
    const char* names[] = {"vqQEL412ReadParameter", "vqQEL412GetInfo", "vqQEL412GetFPInfo"};
    const char* name = names[which];
    GuardedBuffer out(which == 0 ? 10 : 16);
    int count = -7;
    int detail = 0;
    auto run = which == 0   ? &vqQEL412ReadParameter
               : which == 1 ? &vqQEL412GetInfo
                            : &vqQEL412GetFPInfo;

    const int result = run(c.anyHandle(), out.data(), &count, &detail, c.timeout());
    expectKnownResult(result, name);
    out.checkGuards(name);
    if (result == CYNOR_OK) {
        expectCount(count, 0, 255, name);
        // Limits the comparison to bytes that exist in the buffer: a count of 40 with a 16-byte
        // buffer compares 16 bytes, a count of 5 compares 5.
        const auto carried = std::min<std::size_t>(static_cast<std::size_t>(count), out.size());
        expectSentBytes(out.bytes().first(carried), c.terminal.sent(), name);
    } else if (count != -7 || !out.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
}

// which 0 takes the first template type, 1 and 2 the second. The buffers are raw guarded bytes of
// the matching struct size, so choosing the wrong size here would cause false guard findings or
// hide real overruns.
void templates(Call& c, int which) {
    const char* names[] = {"vqQEL412QueryUserFingerPrinter", "vqQEL412QueryUserFingerPrinter2",
                           "vqQEL412QueryMasterFP"};
    const char* name = names[which];
    const std::size_t size =
        which == 0 ? sizeof(CYNORFingerprintTemplate) : sizeof(CYNORFingerprintTemplate2);
    GuardedBuffer first(size);
    GuardedBuffer second(size);
    // Stays -7 for which 2, whose export has no such output; the size check below leaves that form
    // out.
    int recordSize = -7;
    int detail = 0;
    int result = 0;
    if (which == 2) {
        result = vqQEL412QueryMasterFP(
            c.anyHandle(), reinterpret_cast<CYNORFingerprintTemplate2*>(first.data()),
            reinterpret_cast<CYNORFingerprintTemplate2*>(second.data()), &detail, c.timeout());
    } else {
        // The key length is passed as drawn, so a negative or overlong length reaches the export
        // together with a key vector of max(length, 0) bytes.
        const int keyLength = c.length(40);
        auto key = c.bytes(keyLength);
        result = which == 0 ? vqQEL412QueryUserFingerPrinter(
                                  c.anyHandle(), keyLength, c.pointer(key),
                                  reinterpret_cast<CYNORFingerprintTemplate*>(first.data()),
                                  reinterpret_cast<CYNORFingerprintTemplate*>(second.data()),
                                  &recordSize, &detail, c.timeout())
                            : vqQEL412QueryUserFingerPrinter2(
                                  c.anyHandle(), keyLength, c.pointer(key),
                                  reinterpret_cast<CYNORFingerprintTemplate2*>(first.data()),
                                  reinterpret_cast<CYNORFingerprintTemplate2*>(second.data()),
                                  &recordSize, &detail, c.timeout());
    }
    expectKnownResult(result, name);
    first.checkGuards(name);
    second.checkGuards(name);
    // A success must report the fixed size of its form, 278 for which 0 and 806 for which 1. The
    // templates' contents are not judged on success.
    if (result == CYNOR_OK && which != 2 && recordSize != (which == 0 ? 278 : 806)) {
        finding("a wrong record size from", name);
    }
    // Both templates must be untouched after a failure, so an export cannot deliver the first one
    // and then fail on the second.
    if (result != CYNOR_OK && (!first.untouchedFrom(0) || !second.untouchedFrom(0))) {
        finding("templates written on failure by", name);
    }
}

// The two exports share a signature and a record layout, so the flag picks just the function and
// the name used in findings.
void events(Call& c, bool qel437) {
    const char* name = qel437 ? "vqQEL437PollingData" : "vqQEL412PollingData";
    GuardedBuffer records(255 * sizeof(CYNOREventRecord));
    int count = -7;
    int detail = 0;
    auto run = qel437 ? &vqQEL437PollingData : &vqQEL412PollingData;
    const int result =
        run(c.anyHandle(), c.node(), reinterpret_cast<CYNOREventRecord*>(records.data()), &count,
            &detail, c.timeout());
    expectKnownResult(result, name);
    records.checkGuards(name);
    if (result == CYNOR_OK) {
        // Bounds the count before expectEventRecords walks the records.
        expectCount(count, 0, 255, name);
        expectEventRecords(records, count, name);
    } else if (count != -7 || !records.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
}

// Exports whose outputs are only their result (and errorDetail).
void plain(Call& c, const char* name, int result) {
    // The export has already run, as its result is evaluated as an argument of plain(); what is
    // left is to see that the code is a known one.
    expectKnownResult(result, name);
    (void)c;
}

// Record selects the export, except for CYNORFingerprintUserRecord2, which two exports share;
// there which tells them apart. which also indexes the names, so it has to fit the type: 0 and 1
// for the first two, 2 or 3 for the last.
template <typename Record>
void uploads(Call& c, int which) {
    const char* names[] = {"vqQEL412InsertMultiUserRecord", "vqQEL412InsertMultiUserFingerPrinter",
                           "vqQEL412InsertMultiUserFingerPrinter2",
                           "vqQEL412InsertMultiUserFingerPrinter527"};
    // Includes -1 and 0. The vector then has no records, while the export still receives the count
    // as drawn.
    const int count = c.in.inRange<int>(-1, 4);
    std::vector<Record> records(static_cast<std::size_t>(std::max(count, 0)));
    for (Record& record : records) {
        // Input bytes are laid straight over the struct, so its fields can hold any pattern at
        // all. This holds as long as the record types remain plain data.
        const auto given = c.in.bytes(sizeof record);
        std::copy(given.begin(), given.end(), reinterpret_cast<std::uint8_t*>(&record));
    }
    // Drawn apart from the count, so NULL can come with a positive count.
    const Record* pointer = c.in.inRange<int>(0, 31) == 31 ? nullptr : records.data();
    // Both widths run from -1 to 20 and are independent of the records' contents, so a width may
    // exceed the text that is really there.
    const int idWidth = c.in.inRange<int>(-1, 20);
    const int nameWidth = c.in.inRange<int>(-1, 20);
    int detail = 0;
    int result = 0;
    // The branches must be chosen at compile time: each export takes its own record type, and with
    // an ordinary if the branches for the other types would not compile.
    if constexpr (std::is_same_v<Record, CYNORUserInputRecord>) {
        result = vqQEL412InsertMultiUserRecord(c.anyHandle(), idWidth, nameWidth, count, pointer,
                                               &detail, c.timeout());
    } else if constexpr (std::is_same_v<Record, CYNORFingerprintUserRecord>) {
        result = vqQEL412InsertMultiUserFingerPrinter(c.anyHandle(), idWidth, nameWidth, count,
                                                      pointer, &detail, c.timeout());
    } else if (which == 2) {
        // Shares its record type with the 527 export in the last branch, so the choice here is
        // made at run time.
        result = vqQEL412InsertMultiUserFingerPrinter2(c.anyHandle(), idWidth, nameWidth, count,
                                                       pointer, &detail, c.timeout());
    } else {
        result = vqQEL412InsertMultiUserFingerPrinter527(c.anyHandle(), idWidth, nameWidth, count,
                                                         pointer, &detail, c.timeout());
    }
    plain(c, names[which], result);
}

// A payload export: (handle, data, length, errorDetail, timeout).
void payloadExport(Call& c, const char* name,
                   int (*run)(int, const unsigned char*, int, int*, unsigned), int usual) {
    // data has max(length, 0) bytes, but the export gets length itself, so it has to deal with
    // negative values and ones far above usual.
    const int length = c.length(usual);
    auto data = c.bytes(length);
    int detail = 0;
    plain(c, name, run(c.anyHandle(), c.pointer(data), length, &detail, c.timeout()));
}

// Checks the result code alone; what the export wrote to the file is not read back. The file is
// removed afterwards whether the call succeeded or not.
void dump(Call& c, int which) {
    const char* names[] = {"vqQEL412DumpFile", "vqQEL412DumpLegalCard", "vqQEL412DumpEventLog"};
    auto run = which == 0   ? &vqQEL412DumpFile
               : which == 1 ? &vqQEL412DumpLegalCard
                            : &vqQEL412DumpEventLog;
    const std::string path = c.file("dump.bin");
    int detail = 0;
    plain(c, names[which], run(c.anyHandle(), path.c_str(), &detail, c.timeout()));
    ::unlink(path.c_str());
}

// Writes up to 2000 input bytes as the binary file, then lets the export convert it. The export
// thus reads fuzzed data from disk as well as through the channel. The text it produces is not
// examined.
void binToText(Call& c, bool second) {
    const char* name = second ? "vqQEL412BinToTxt2" : "vqQEL412BinToTxt";
    const std::string input = c.file("in.bin");
    const std::string output = c.file("out.txt");
    // If the file cannot be created the call still runs, and the export meets a missing input
    // file.
    if (FILE* file = std::fopen(input.c_str(), "wb")) {
        // The size may be 0, which gives an existing but empty file. It is closed before the
        // export opens it, so buffered bytes are on disk by then.
        const auto bytes = c.in.bytes(c.in.inRange<std::size_t>(0, 2000));
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    int detail = 0;
    auto run = second ? &vqQEL412BinToTxt2 : &vqQEL412BinToTxt;
    plain(c, name, run(c.anyHandle(), input.c_str(), output.c_str(), &detail, c.timeout()));
    ::unlink(input.c_str());
    ::unlink(output.c_str());
}

// Reads without sending a request first. The two exports differ in their default capacity and in
// what they leave in length after a failure.
void rawRead(Call& c, bool qel) {
    const char* name = qel ? "qelReadData" : "CYNORReadData";
    int length = c.length(300);
    // The capacity behind a length below 1 is 276 for the qel form and 65530 for the other. A
    // length of 300 is taken as it stands in both.
    const int maximum = length < 1 ? (qel ? 276 : 65530) : length;
    const int stated = length;
    GuardedBuffer buffer(static_cast<std::size_t>(maximum) + 1);
    const int result =
        (qel ? &qelReadData : &CYNORReadData)(c.anyHandle(), buffer.data(), &length, c.timeout());
    expectKnownResult(result, name);
    buffer.checkGuards(name);
    // A short reply still delivers bytes, so its length is held to the same range as a success.
    // After any other result the qel form must have set length to 0, while the other must have
    // left the stated value.
    if (result == CYNOR_OK || result == CYNOR_E_SHORT_REPLY) {
        expectCount(length, 0, maximum, name);
    } else if (length != (qel ? 0 : stated)) {
        finding("a length left wrong after a failed read by", name);
    }
}

// The position in this table is the export number read from the input. Inserting or moving an
// entry makes saved inputs call other exports, and a new size changes the range the number is
// drawn from. The table is built once and reused for later inputs.
const std::vector<Export>& exportTable() {
    static const std::vector<Export> table = {
        [](Call& c) { rawNode(c, 0); },
        [](Call& c) { rawNode(c, 1); },
        [](Call& c) { rawNode(c, 2); },
        [](Call& c) {
            countedCopy(
                c, "qelHWReadCommandEX", 254,
                [](Call& c, unsigned char* out, int* length) {
                    // No payload is sent here: NULL with length 0 is a fixed argument pair, not a
                    // drawn one. The first four output bytes may be written even on failure, hence
                    // the true passed below.
                    return qelHWReadCommandEX(c.anyHandle(), c.node(), c.node(), nullptr, 0, out,
                                              length, c.timeout());
                },
                true);
        },
        [](Call& c) { plain(c, "qelRestart", qelRestart(c.anyHandle(), c.node(), c.timeout())); },
        [](Call& c) { rawGcu(c, 0); },
        [](Call& c) { rawGcu(c, 1); },
        [](Call& c) { rawGcu(c, 2); },
        [](Call& c) { clockRead(c, false); },
        [](Call& c) {
            auto date = textFrom(c.in, 12);
            auto time = textFrom(c.in, 8);
            plain(c, "qelSetDateTime",
                  qelSetDateTime(c.anyHandle(), c.node(), date.data(), time.data(), c.timeout()));
        },
        [](Call& c) {
            countedCopy(
                c, "qelGetMemoryData", 254,
                [](Call& c, unsigned char* out, int* length) {
                    // The requested count is drawn separately and can exceed the 254 bytes of out;
                    // the export is not told the buffer's size, so an uncapped copy runs into the
                    // guard.
                    return qelGetMemoryData(c.anyHandle(), c.node(), out, length, c.node(),
                                            c.length(256), c.timeout());
                },
                false);
        },
        [](Call& c) {
            // The same count sizes the data and is passed to the export, so an overlong count
            // comes with as many real bytes.
            const int count = c.length(256);
            auto data = c.bytes(count);
            plain(c, "qelSetMemoryData",
                  qelSetMemoryData(c.anyHandle(), c.node(), c.pointer(data), c.node(), count,
                                   c.timeout()));
        },
        [](Call& c) {
            // Only the result code and the guards around the 10 bytes are checked; the text itself
            // is not.
            GuardedBuffer version(10);
            const int result = qelGetVersion(c.anyHandle(), c.node(), version.text(), c.node());
            expectKnownResult(result, "qelGetVersion");
            version.checkGuards("qelGetVersion");
        },
        [](Call& c) {
            plain(c, "qelEraseFlash", qelEraseFlash(c.anyHandle(), c.node(), c.timeout()));
        },
        [](Call& c) {
            plain(c, "qelDeleteAllLog", qelDeleteAllLog(c.anyHandle(), c.node(), c.timeout()));
        },
        [](Call& c) {
            plain(c, "qelDeleteAllCard", qelDeleteAllCard(c.anyHandle(), c.node(), c.timeout()));
        },
        [](Call& c) {
            plain(c, "qelRestartSet", qelRestartSet(c.anyHandle(), c.node(), c.timeout()));
        },
        [](Call& c) {
            const int length = c.length(20);
            auto card = c.bytes(length);
            // Both exports have the same signature, so one input bit picks between them, and the
            // name used in findings covers both.
            auto run = c.in.boolean() ? &qelAddCard : &qelDelCard;
            plain(c, "qelAddCard/qelDelCard",
                  run(c.anyHandle(), c.node(), c.pointer(card), length, c.timeout()));
        },
        [](Call& c) {
            auto digits = textFrom(c.in, 20);
            auto run = c.in.boolean() ? &qelAddZCard : &qelDelZCard;
            // Not tied to the text drawn above, so the count may be larger than the number of
            // digits present, or negative.
            const int count = c.length(16);
            plain(c, "qelAddZCard/qelDelZCard",
                  run(c.anyHandle(), c.node(), c.in.boolean() ? nullptr : digits.data(), count,
                      c.timeout()));
        },
        [](Call& c) {
            countedCopy(
                c, "qelGetCardData", 304,
                [](Call& c, unsigned char* out, int* length) {
                    return qelGetCardData(c.anyHandle(), c.node(), out, length, c.node(), 0,
                                          c.timeout());
                },
                false);
        },
        [](Call& c) { polling(c, 0); },
        [](Call& c) { polling(c, 1); },
        [](Call& c) { polling(c, 2); },
        [](Call& c) {
            countedCopy(
                c, "qelGetLogData", 704,
                [](Call& c, unsigned char* out, int* length) {
                    return qelGetLogData(c.anyHandle(), c.node(), out, length, c.node(), 0,
                                         c.timeout());
                },
                false);
        },
        [](Call& c) { storedLog(c, true); },
        [](Call& c) { storedLog(c, false); },
        [](Call& c) { block(c, 0); },
        [](Call& c) { payloadExport(c, "vqQEL412WriteParameter", &vqQEL412WriteParameter, 20); },
        [](Call& c) {
            int detail = 0;
            plain(c, "vqQEL412Initial",
                  vqQEL412Initial(c.anyHandle(), c.node(), &detail, c.timeout()));
        },
        [](Call& c) { block(c, 1); },
        [](Call& c) { payloadExport(c, "vqQEL412SetEEPROM", &vqQEL412SetEEPROM, 300); },
        [](Call& c) {
            countedCopy(
                c, "vqQEL412ReadEEPROM", 255,
                [](Call& c, unsigned char* out, int* length) {
                    // Request bytes are drawn inside the callback, once countedCopy has set up the
                    // output buffer. They live until the export returns, which is as long as it
                    // needs them.
                    const int requestLength = c.length(8);
                    auto request = c.bytes(requestLength);
                    int detail = 0;
                    return vqQEL412ReadEEPROM(c.anyHandle(), c.pointer(request), requestLength, out,
                                              length, &detail, c.timeout());
                },
                false);
        },
        [](Call& c) {
            auto date = textFrom(c.in, 12);
            auto time = textFrom(c.in, 8);
            int detail = 0;
            plain(c, "vqQEL412WriteTime",
                  vqQEL412WriteTime(c.anyHandle(), date.data(), time.data(), &detail, c.timeout()));
        },
        [](Call& c) { clockRead(c, true); },
        [](Call& c) { payloadExport(c, "vqQEL412SetMifareReader", &vqQEL412SetMifareReader, 40); },
        [](Call& c) {
            const int length = c.length(600);
            auto data = c.bytes(length);
            int detail = 0;
            plain(c, "vqQEL412WriteSRAM",
                  vqQEL412WriteSRAM(c.anyHandle(), c.node(), c.pointer(data), length, &detail,
                                    c.timeout()));
        },
        [](Call& c) {
            int detail = 0;
            plain(c, "vqQEL412RemoteOpen",
                  vqQEL412RemoteOpen(c.anyHandle(), c.node(), &detail, c.timeout()));
        },
        [](Call& c) {
            const bool ex = c.in.boolean();
            countedCopy(
                c, ex ? "vqQEL412ReadTableEx" : "vqQEL412ReadTable", 265,
                [ex](Call& c, unsigned char* out, int* length) {
                    // ex is captured because the choice was already made outside, where the name
                    // for findings depends on it. Drawing it again here could make the name and
                    // the export disagree.
                    int detail = 0;
                    auto run = ex ? &vqQEL412ReadTableEx : &vqQEL412ReadTable;
                    return run(c.anyHandle(), c.in.inRange<int>(0, 4), out, length, &detail,
                               c.timeout());
                },
                true);
        },
        [](Call& c) {
            const int length = c.length(600);
            auto data = c.bytes(length);
            int detail = 0;
            auto run = c.in.boolean() ? &vqQEL412WriteTable : &vqQEL412WriteTableEx;
            plain(c, "vqQEL412WriteTable(Ex)",
                  run(c.anyHandle(), c.in.inRange<int>(0, 4), c.pointer(data), length, &detail,
                      c.timeout()));
        },
        [](Call& c) { uploads<CYNORUserInputRecord>(c, 0); },
        [](Call& c) {
            const int length = c.length(40);
            auto key = c.bytes(length);
            int detail = 0;
            plain(c, "vqQEL412DeleteUserRecord",
                  vqQEL412DeleteUserRecord(c.anyHandle(), length, c.pointer(key), &detail,
                                           c.timeout()));
        },
        [](Call& c) {
            countedCopy(
                c, "vqQEL412QueryUserRecord", 255,
                [](Call& c, unsigned char* out, int* length) {
                    const int keyLength = c.length(40);
                    auto key = c.bytes(keyLength);
                    int detail = 0;
                    return vqQEL412QueryUserRecord(c.anyHandle(), keyLength, c.pointer(key), out,
                                                   length, &detail, c.timeout());
                },
                false);
        },
        [](Call& c) {
            int detail = 0;
            plain(c, "vqQEL412DeleteAllUserRecord",
                  vqQEL412DeleteAllUserRecord(c.anyHandle(), &detail, c.timeout()));
        },
        [](Call& c) { events(c, false); },
        [](Call& c) { events(c, true); },
        [](Call& c) { uploads<CYNORFingerprintUserRecord>(c, 1); },
        [](Call& c) { uploads<CYNORFingerprintUserRecord2>(c, 2); },
        [](Call& c) { uploads<CYNORFingerprintUserRecord2>(c, 3); },
        [](Call& c) { templates(c, 0); },
        [](Call& c) { templates(c, 1); },
        [](Call& c) { templates(c, 2); },
        [](Call& c) {
            // first is filled from the input, while second stays zeroed or is replaced by NULL.
            // Both vectors have the full struct size, so the casts below refer to real storage.
            std::vector<std::uint8_t> first(sizeof(CYNORFingerprintTemplate2));
            std::vector<std::uint8_t> second(sizeof(CYNORFingerprintTemplate2));
            const auto given = c.in.bytes(first.size());
            std::copy(given.begin(), given.end(), first.begin());
            int detail = 0;
            plain(c, "vqQEL412UpdateMasterFP",
                  vqQEL412UpdateMasterFP(
                      c.anyHandle(), reinterpret_cast<CYNORFingerprintTemplate2*>(first.data()),
                      c.in.boolean() ? nullptr
                                     : reinterpret_cast<CYNORFingerprintTemplate2*>(second.data()),
                      &detail, c.timeout()));
        },
        [](Call& c) { block(c, 2); },
        [](Call& c) {
            countedCopy(
                c, "vqQEL412FPCMD", 255,
                [](Call& c, unsigned char* out, int* length) {
                    const int commandLength = c.length(20);
                    auto command = c.bytes(commandLength);
                    int detail = 0;
                    return vqQEL412FPCMD(c.anyHandle(), c.pointer(command), commandLength, out,
                                         length, &detail, c.timeout());
                },
                false);
        },
        [](Call& c) { dump(c, 0); },
        [](Call& c) { dump(c, 1); },
        [](Call& c) { dump(c, 2); },
        [](Call& c) { binToText(c, false); },
        [](Call& c) { binToText(c, true); },
        [](Call& c) { rawRead(c, false); },
        [](Call& c) { rawRead(c, true); },
        [](Call& c) {
            const int length = c.length(600);
            auto data = c.bytes(length);
            // Preset below the valid range, so a success that never sets the number of bytes
            // written is noticed.
            int written = -7;
            auto run = c.in.boolean() ? &CYNORWriteData : &qelWriteData;
            const int result = run(c.anyHandle(), c.pointer(data), length, &written, 0);
            expectKnownResult(result, "CYNORWriteData");
            // A success has to have written at least one byte and no more than length. A call with
            // a length of 0 or less can therefore never pass as successful.
            if (result == CYNOR_OK) expectCount(written, 1, length, "CYNORWriteData");
        },
        [](Call& c) {
            auto run = c.in.boolean() ? &CYNORClearBuffer : &qelClearBuffer;
            plain(c, "CYNORClearBuffer", run(c.anyHandle()));
        },
        [](Call& c) { vqSetGcuID(c.in.integral<int>()); },
    };
    return table;
}

// Made once per process and shared by the inputs it runs, so fuzzing processes working side by
// side do not overwrite each other's files.
std::string scratchFolder() {
    static const std::string folder = [] {
        // Has to be a writable array: mkdtemp replaces the six X characters in place and returns
        // the same pointer, or NULL on failure, in which case /tmp itself is used.
        char pattern[] = "/tmp/cynor-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

// Sets up the platform and the terminal, opens one channel, runs the chosen calls and closes it.
// The order matters: the peer must be attached and the mutex answers scripted before the open,
// since the open already depends on both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two parts: the calls (the length of their part first, two bytes, low byte first), then what
    // the terminal answers.
    const std::size_t callBytes =
        size < 2 ? 0 : std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    // For 10 bytes starting 05 00, the call part is bytes 2 to 6 and the terminal gets bytes 7 to
    // 9. Starting FF FF, the length is cut to 8, so the calls take the rest and the terminal gets
    // nothing. With fewer than two bytes both parts are empty.
    const std::size_t terminalFrom = std::min<std::size_t>(size, 2 + callBytes);
    // The offset is capped at size, so an input of one byte or none does not form a pointer past
    // its end.
    FuzzInput in(data + std::min<std::size_t>(size, 2), callBytes);
    FuzzInput answers(data + terminalFrom, size - terminalFrom);

    // Clears what the previous input left in the in-memory platform; without it a run would depend
    // on its predecessors and a finding could not be reproduced from its input alone.
    memory::reset();
    FuzzTerminal terminal(answers);
    const bool tcp = in.boolean();
    memory::Peer peer = tcp ? memory::tcpPeer("127.0.0.1", kPort) : memory::serialPeer(kComNumber);
    // The terminal is told which transport is used, and it must be attached before the open so
    // that it is there for the first bytes the library writes.
    terminal.attach(peer, tcp);
    // Now and then the registry mutex answers an open otherwise.
    if (in.inRange<int>(0, 15) == 15) {
        // Scripts one of the four wait results, 0 to 3. A value outside the enum's meaning would
        // test the harness and not the library, so this range has to follow MutexWait.
        memory::scriptMutexWaits({static_cast<cynor::platform::MutexWait>(in.inRange<int>(0, 3))});
    }
    if (in.inRange<int>(0, 15) == 15) {
        // One failed release, drawn independently of the wait result, so both can occur in the
        // same open.
        memory::scriptMutexReleases({false});
    }
    // Preset to an invalid number, so a failed open does not leave an arbitrary value behind.
    int handle = -1;
    const int opened = tcp ? CYNOROpenChannel(&handle, "127.0.0.1", kPort)
                           : CYNOROpenChannel(&handle, "COM5", 9600);
    expectKnownResult(opened, "CYNOROpenChannel");
    // CYNOR_E_MUTEX_RELEASE counts as opened: the channel exists despite the error, so the calls
    // run on it and it must be closed below. Any other error ends the run, and the peer must then
    // not be connected.
    if (opened != CYNOR_OK && opened != CYNOR_E_MUTEX_RELEASE) {
        if (peer.connected()) finding("a port left open by a failed open");
        return 0;
    }
    // Aggregate initialisation, so the values follow the order of Call's fields. in and terminal
    // are held by reference and outlive the call object.
    Call call{in, terminal, handle, scratchFolder()};
    const auto& table = exportTable();
    for (std::size_t i = 0; i < kMaxCalls && in.remaining() > 0; ++i) {
        // The range includes its upper end, hence size() - 1. The export number is drawn first and
        // the export's arguments follow from the same input.
        table[in.inRange<std::size_t>(0, table.size() - 1)](call);
    }
    // The close has to succeed whatever the calls did or returned, even after failures and
    // timeouts, because none of them may invalidate the handle.
    const int closed = CYNORCloseChannel(handle);
    if (closed != CYNOR_OK) finding("a channel that would not close");
    // A successful result is not enough: the far end must also see the connection gone, which
    // catches a close that frees the handle but keeps the port.
    if (peer.connected()) finding("a port left open after its close");
    return 0;
}
