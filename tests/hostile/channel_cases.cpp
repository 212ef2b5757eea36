// The library's own exports (texts, version, trace, serial mapping, unit address, samples) and
// the channel exports (opens, closes, raw reads, writes and purges).
#include <atomic>
#include <cstring>
#include <mutex>

#include "cynor.h"
#include "hostile/call_check.h"
#include "hostile/export_cases.h"
#include "support/frame_bytes.h"

namespace cynor::hostile {
namespace {

// ---- Library exports --------------------------------------------------------------------

std::atomic<int> tracedHandle{0};
// Counts pieces of the traced handle only, because other cases may exchange data on their own
// channels while the callback is set.
std::atomic<int> tracedPieces{0};
// Counts malformed pieces of every handle, not just the traced one.
std::atomic<int> badTracedPieces{0};

// Only touches atomics, so it may run on several threads at once. It reports nothing itself:
// traceCallback reads the counters after the callback has been removed.
void CYNOR_CALL countPiece(void*, int handle, int direction, const unsigned char* bytes, int length,
                           unsigned long long) {
    if (bytes == nullptr || length < 1 ||
        (direction != CYNOR_TRACE_WRITTEN && direction != CYNOR_TRACE_READ)) {
        badTracedPieces.fetch_add(1);
    }
    if (handle == tracedHandle.load()) tracedPieces.fetch_add(1);
}

// The callback is process-wide: one case at a time sets it.
std::mutex traceCaseMutex;

// The list ends with 5, -1 and 99999, which must give a text as well. A length below 256 lets each
// text fit a 256-byte buffer with its NUL.
CallOutcome resultTexts(const CallContext&) {
    CallCheck check;
    for (const int code :
         {0,    1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1023, 1025,
          1026, 1101, 1102, 1125, 1126, 1201, 1202, 1203, 2225, 5,    -1,   99999}) {
        const char* text = CYNORResultText(code);
        check.expect(text != nullptr && std::strlen(text) < 256,
                     "CYNORResultText(" + std::to_string(code) + ") is no short text");
    }
    return {0, check.finish(0)};
}

CallOutcome lastErrorText(const CallContext&) {
    CallCheck check;
    // The failure is provoked on purpose, so that there is an error to describe. The text is
    // fetched straight after it, before another library call is made.
    const int result = CYNORCloseChannel(0);  // names no channel
    const char* text = CYNORLastErrorText();
    check.expect(result == CYNOR_E_BAD_HANDLE, "closing handle 0 gave " + std::to_string(result));
    check.expect(text != nullptr && std::strlen(text) > 0 && std::strlen(text) <= 255,
                 "the last-error text is not 1 to 255 characters");
    return {0, check.finish(0)};
}

CallOutcome version(const CallContext&) {
    CallCheck check;
    const char* text = CYNORVersion();
    check.expect(text != nullptr && std::strcmp(text, CYNOR_VERSION_STRING) == 0,
                 "CYNORVersion is not the header's version");
    return {0, check.finish(0)};
}

// Traces one clock read. The outcome carries the result of setting the callback, since the case is
// registered with 0 as its only allowed code; the clock read may fail against a hostile terminal
// and is judged separately below.
CallOutcome traceCallback(const CallContext& context) {
    // Held until the case returns, because the counters and the traced handle are shared as well
    // as the callback.
    std::lock_guard lock(traceCaseMutex);
    CallCheck check;
    // The handle and both counters are set before the callback is installed, so that the first
    // piece is already counted against this case.
    tracedHandle = context.handle;
    tracedPieces = 0;
    badTracedPieces = 0;
    const int set = CYNORSetTraceCallback(countPiece, nullptr);
    Guarded& date = check.output("dateText", 11, Written::OnSuccess);
    Guarded& time = check.output("timeText", 7, Written::OnSuccess);
    const int inner =
        qelGetDateTime(context.handle, kNode, date.text(), time.text(), context.timeoutMs);
    // Removed before the counters are checked, and whatever the clock read returned, so that no
    // later case is traced by it.
    const int removed = CYNORSetTraceCallback(nullptr, nullptr);
    check.expect(nodeTransactionCodes().count(inner) == 1 || (inner > 0 && inner < 1000),
                 "the traced qelGetDateTime gave the undocumented " + std::to_string(inner));
    // One piece is enough: the request is written even when the terminal never answers.
    check.expect(tracedPieces.load() >= 1, "the written request was not traced");
    check.expect(badTracedPieces.load() == 0, "a traced piece had no bytes or no direction");
    check.expect(removed == 0, "removing the callback gave " + std::to_string(removed));
    // finish() gets the result of the clock read, not that of the callback call, because dateText
    // and timeText must be untouched exactly when the clock read failed.
    return {set, check.finish(inner)};
}

CallOutcome mapSerialPort(const CallContext&) {
    CallCheck check;
    // The explicit length of 24 keeps the NUL in the string: 23 characters of path and the
    // terminator. Without it the guarded input would end before the NUL.
    Guarded& path = check.input("devicePath", std::string("/dev/cynor-hostile-none\0", 24));
    constexpr int kUnusedCom = 254;
    const int mapped = CYNORMapSerialPort(kUnusedCom, path.text());
    const int removed = CYNORMapSerialPort(kUnusedCom, nullptr);
    // A bad port number is refused even with a usable path.
    const int refused = CYNORMapSerialPort(0, path.text());
    check.expect(removed == 0, "removing the mapping gave " + std::to_string(removed));
    check.expect(refused == CYNOR_E_STATUS1_OR_BAD_NAME, "COM0 gave " + std::to_string(refused));
    // The longest path taken, and one character more, each read only up to its NUL.
    Guarded& longest = check.input("longestPath", std::string(4095, 'p') + '\0');
    // With its NUL this input holds 4097 bytes, one more than the longest path taken, which fills
    // 4096.
    Guarded& tooLong = check.input("tooLongPath", std::string(4096, 'p') + '\0');
    const int taken = CYNORMapSerialPort(kUnusedCom, longest.text());
    const int refusedLong = CYNORMapSerialPort(kUnusedCom, tooLong.text());
    // Takes away the mapping that the 4095-character path left behind.
    CYNORMapSerialPort(kUnusedCom, nullptr);
    check.expect(taken == 0, "a path of 4095 characters gave " + std::to_string(taken));
    check.expect(refusedLong == CYNOR_E_STATUS1_OR_BAD_NAME,
                 "a path of 4096 characters gave " + std::to_string(refusedLong));
    return {mapped, check.finish(mapped)};
}

CallOutcome setGcuId(const CallContext&) {
    CallCheck check;
    // The low 16 bits stay 1, so that the GCU cases running at the same time are not
    // disturbed.
    check.expect(vqSetGcuID(0x10001) == 0x10001, "vqSetGcuID does not return its argument");
    // Ends the case on the unit the GCU cases use. The value before it, 0x10001, is 65537, whose
    // low 16 bits are also 1.
    check.expect(vqSetGcuID(kUnit) == kUnit, "vqSetGcuID does not return its argument");
    return {0, check.finish(0)};
}

// One body serves six registered names, so each run checks both functions, both variables and both
// classes. For the classes it is enough that they can be constructed and copy-assigned.
CallOutcome samples(const CallContext&) {
    CallCheck check;
    check.expect(fnCYNOR() == 42 && fnQEL4() == 42, "a sample function does not return 42");
    check.expect(nCYNOR == 0 && nQEL4 == 0, "a sample variable is not 0");
    CCYNOR first;
    CCYNOR second;
    second = first;
    CQEL4 third;
    CQEL4 fourth;
    fourth = third;
    return {0, check.finish(0)};
}

// ---- Channel exports --------------------------------------------------------------------

// A node read frame for the clock (command 1) of node 1.
std::vector<unsigned char> clockRequestFrame() {
    return test::nodeRequest(0x40, kNode, 0x00, 0x01);
}

using OpenFunction = int(CYNOR_CALL*)(int*, const char*, int);

// Runs one open function twice: first with an address it must refuse, then with the context's
// address. A channel that opens is closed again here, so the case leaves none behind.
CallOutcome openWith(OpenFunction open, const CallContext& context) {
    CallCheck check;
    // Marked Any although a failed open must not write it: CYNOR_E_MUTEX_RELEASE is not 0 and yet
    // comes with an open channel and a written handle. The check in the else branch below covers
    // the real failures.
    int* handle = check.intOutput("handle", Written::Any);
    // An address one character too long is refused without a read past its NUL.
    Guarded& tooLong = check.input("tooLongAddress", std::string(20, '1') + '\0');
    int unused = kUnwrittenInt;
    const int refused = open(&unused, tooLong.text(), context.portOrBaud);
    check.expect(refused == CYNOR_E_STATUS1_OR_BAD_NAME,
                 "an address of 20 characters gave " + std::to_string(refused));
    // The buffer ends right after the NUL, so the address has no spare bytes behind it.
    Guarded& address = check.input("address", context.address + '\0');
    const int result = open(handle, address.text(), context.portOrBaud);
    // Both results mean that a channel is open, so both have to close it.
    if (result == 0 || result == CYNOR_E_MUTEX_RELEASE) {
        const int closed = CYNORCloseChannel(*handle);
        check.expect(closed == 0, "closing the opened channel gave " + std::to_string(closed));
    } else {
        check.expect(*handle == kUnwrittenInt, "the handle was written by a failed open");
    }
    return {result, check.finish(result)};
}

// The variant of openWith for the open that also takes a local address. It closes through
// vqCloseChannel and treats CYNOR_E_MUTEX_RELEASE as an open channel in the same way.
CallOutcome openProbed(const CallContext& context) {
    CallCheck check;
    int* handle = check.intOutput("handle", Written::Any);
    Guarded& address = check.input("address", context.address + '\0');
    Guarded& local = check.input("localAddress", std::string("127.0.0.1") + '\0');
    const int result =
        vqOpenChannelEX2(handle, address.text(), context.portOrBaud, 2, local.text(), 0, 2000);
    if (result == 0 || result == CYNOR_E_MUTEX_RELEASE) {
        const int closed = vqCloseChannel(*handle);
        check.expect(closed == 0, "closing the opened channel gave " + std::to_string(closed));
    }
    return {result, check.finish(result)};
}

using CloseFunction = int(CYNOR_CALL*)(int);

// Opens a channel of its own to close, so that context.handle stays usable.
CallOutcome closeWith(CloseFunction close, const CallContext& context) {
    CallCheck check;
    int handle = 0;
    const int opened = CYNOROpenChannel(&handle, context.address.c_str(), context.portOrBaud);
    check.expect(opened == 0, "the channel to close did not open: " + std::to_string(opened));
    // The close never ran, so there is no code of its own to return; the recorded problem makes
    // the failed open visible.
    if (opened != 0) return {0, check.finish(0)};
    // A second close would name whatever channel another thread opened in the freed slot
    // meanwhile, so the handle is forgotten here.
    const int result = close(handle);
    return {result, check.finish(result)};
}

using WriteFunction = int(CYNOR_CALL*)(int, const unsigned char*, int, int*, int);
using ReadFunction = int(CYNOR_CALL*)(int, unsigned char*, int*, unsigned int);

// Sends the clock request as raw bytes and checks the reported count against the result. On
// CYNOR_E_SHORT_REPLY the count is deliberately not checked, as it may or may not have been
// written.
CallOutcome writeWith(WriteFunction write, const CallContext& context) {
    CallCheck check;
    const auto frame = clockRequestFrame();
    Guarded& bytes = check.input("buffer", frame.data(), frame.size());
    int* written = check.intOutput("written", Written::Any);
    const int result =
        write(context.handle, bytes.data(), static_cast<int>(frame.size()), written, 0);
    if (result == 0) {
        // A partial write counts as success, but a success that wrote no byte does not.
        check.expect(*written >= 1 && *written <= static_cast<int>(frame.size()),
                     "written holds " + std::to_string(*written));
    } else if (result != CYNOR_E_SHORT_REPLY) {
        check.expect(*written == kUnwrittenInt, "written was set by a failed write");
    }
    return {result, check.finish(result)};
}

// Asks the terminal first, so that a read finds what it answers.
CallOutcome readWith(ReadFunction read, bool zeroOnFailure, int maximum, int defaultMaximum,
                     const CallContext& context) {
    CallCheck check;
    const auto frame = clockRequestFrame();
    int sent = 0;
    // The result is ignored: the read below must return a documented code whether or not the
    // request went out.
    CYNORWriteData(context.handle, frame.data(), static_cast<int>(frame.size()), &sent, 0);
    // A maximum of 0 asks the read function for its own limit, so the buffer must be sized for
    // that limit instead.
    const int most = maximum > 0 ? maximum : defaultMaximum;
    // One byte more than the maximum, for the NUL after a full read: a maximum of 16 needs 17
    // bytes, the default of 65530 needs 65531.
    Guarded& buffer = check.output("buffer", static_cast<std::size_t>(most) + 1, Written::Any);
    // The length goes both ways: it carries the maximum into the call and the number of bytes read
    // out of it. Hence it starts at maximum and not at kUnwrittenInt.
    int* length = check.intOutput("length", Written::Any, maximum);
    const int result = read(context.handle, buffer.data(), length, context.timeoutMs);
    if (result == 0) {
        check.expect(*length >= 1 && *length <= most, "length holds " + std::to_string(*length));
        // The NUL is only expected off a serial line. The range is tested again because expect()
        // merely records a problem and goes on, and a bad length would index outside the buffer.
        if (!context.serial && *length >= 1 && *length <= most) {
            check.expect(buffer.data()[*length] == 0, "no NUL after the bytes read");
        }
    } else if (result == CYNOR_E_SHORT_REPLY) {
        // Both read functions must report 0 here, whatever zeroOnFailure says.
        check.expect(*length == 0, "a read of no byte left length " + std::to_string(*length));
    } else {
        // On other failures the two functions differ: with zeroOnFailure the length is cleared,
        // without it the maximum passed in is still there. After a failed read with maximum 16
        // that means 0 or 16.
        const int expected = zeroOnFailure ? 0 : maximum;
        check.expect(*length == expected, "a failed read left length " + std::to_string(*length));
    }
    return {result, check.finish(result)};
}

// A clear has no outputs, so its result is all there is to judge, against the codes it is
// registered with.
CallOutcome clearWith(int(CYNOR_CALL* clear)(int), const CallContext& context) {
    CallCheck check;
    const int result = clear(context.handle);
    return {result, check.finish(result)};
}

}  // namespace

void addLibraryCases(std::vector<ExportCase>& cases) {
    const std::set<int> ok{0};
    cases.push_back({.name = "CYNORResultText", .codes = ok, .call = resultTexts});
    cases.push_back({.name = "CYNORLastErrorText", .codes = ok, .call = lastErrorText});
    cases.push_back({.name = "CYNORVersion", .codes = ok, .call = version});
    cases.push_back({.name = "CYNORSetTraceCallback",
                     .family = Family::Node,
                     .exchanges = {{ExchangeKind::NodeTransaction}},
                     .codes = ok,
                     .call = traceCallback});
    cases.push_back({.name = "CYNORMapSerialPort", .codes = ok, .call = mapSerialPort});
    cases.push_back({.name = "vqSetGcuID", .codes = ok, .call = setGcuId});
    for (const char* name : {"fnCYNOR", "fnQEL4", "nCYNOR", "nQEL4", "CCYNOR", "CQEL4"}) {
        cases.push_back({.name = name, .codes = ok, .call = samples});
    }
}

// Each option of the case's channel set and read back, then the defaults again: the options
// live with the channel and send nothing, so no terminal behaviour changes them.
CallOutcome channelOptions(const CallContext& context) {
    CallCheck check;
    struct Setting {
        int option;
        int value;
        int initial;
    };
    const Setting settings[] = {
        {CYNOR_OPTION_UNIT_ADDRESS, 0x1234, CYNOR_UNIT_ADDRESS_PROCESS_WIDE},
        {CYNOR_OPTION_PACING, CYNOR_PACING_REPLY, CYNOR_PACING_PRESCRIBED},
        {CYNOR_OPTION_GAP_MS, 0, 10}};
    int result = 0;
    for (const Setting& setting : settings) {
        const std::string name = "option " + std::to_string(setting.option);
        const int set = CYNORSetChannelOption(context.handle, setting.option, setting.value);
        int value = -2;
        const int got = CYNORGetChannelOption(context.handle, setting.option, &value);
        check.expect(set == 0 && got == 0 && value == setting.value,
                     name + " did not read back what was set");
        const int reset = CYNORSetChannelOption(context.handle, setting.option, setting.initial);
        check.expect(reset == 0, name + " could not be set back");
        result = set != 0 ? set : got;
    }
    return {result, check.finish(result)};
}

void addChannelCases(std::vector<ExportCase>& cases) {
    const std::vector<Exchange> openAndClose{{ExchangeKind::Open}, {ExchangeKind::Close}};
    const auto open = [&](const char* name, OpenFunction function) {
        cases.push_back(
            {.name = name,
             .family = Family::Node,
             .opensItself = true,
             .exchanges = openAndClose,
             .codes = openCodes(),
             .call = [function](const CallContext& c) { return openWith(function, c); }});
    };
    open("CYNOROpenChannel", CYNOROpenChannel);
    open("qelOpenChannel", qelOpenChannel);
    open("vqOpenChannel", vqOpenChannel);
    cases.push_back({.name = "vqOpenChannelEX2/probe",
                     .family = Family::Node,
                     .opensItself = true,
                     .exchanges = {{ExchangeKind::OpenProbe}, {ExchangeKind::Close}},
                     .codes = with(openCodes(), {1202, 1203}),
                     .call = openProbed});
    const auto close = [&](const char* name, CloseFunction function) {
        cases.push_back(
            {.name = name,
             .family = Family::Node,
             .opensItself = true,
             .exchanges = openAndClose,
             .codes = closeCodes(),
             .call = [function](const CallContext& c) { return closeWith(function, c); }});
    };
    close("CYNORCloseChannel", CYNORCloseChannel);
    close("qelCloseChannel", qelCloseChannel);
    close("vqCloseChannel", vqCloseChannel);

    const auto write = [&](const char* name, WriteFunction function) {
        cases.push_back(
            {.name = name,
             .family = Family::Node,
             .exchanges = {{ExchangeKind::RawWrite}},
             .codes = rawWriteCodes(),
             .call = [function](const CallContext& c) { return writeWith(function, c); }});
    };
    write("CYNORWriteData", CYNORWriteData);
    write("qelWriteData", qelWriteData);

    const std::vector<Exchange> writeAndRead{{ExchangeKind::RawWrite}, {ExchangeKind::RawRead}};
    const auto read = [&](std::string name, ReadFunction function, bool zeroOnFailure, int maximum,
                          int defaultMaximum) {
        cases.push_back({.name = std::move(name),
                         .family = Family::Node,
                         .exchanges = writeAndRead,
                         .codes = rawReadCodes(),
                         .call = [=](const CallContext& c) {
                             return readWith(function, zeroOnFailure, maximum, defaultMaximum, c);
                         }});
    };
    read("CYNORReadData", CYNORReadData, false, 0, 65530);
    read("CYNORReadData/max16", CYNORReadData, false, 16, 65530);
    read("qelReadData", qelReadData, true, 0, 276);
    read("qelReadData/max16", qelReadData, true, 16, 276);
    read("qelReadData/max1", qelReadData, true, 1, 276);

    using ClearFunction = int(CYNOR_CALL*)(int);
    const auto clear = [&](const char* name, ClearFunction function) {
        cases.push_back(
            {.name = name,
             .family = Family::Node,
             .codes = {0, 1004},
             .purgeErrors = true,
             .call = [function](const CallContext& c) { return clearWith(function, c); }});
    };
    clear("CYNORClearBuffer", CYNORClearBuffer);
    clear("qelClearBuffer", qelClearBuffer);

    for (const char* name : {"CYNORSetChannelOption", "CYNORGetChannelOption"}) {
        cases.push_back(
            {.name = name, .family = Family::Node, .codes = {0}, .call = channelOptions});
    }
}

}  // namespace cynor::hostile
