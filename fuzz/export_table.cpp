// The table of the exports the target calls, in the order the seed corpus numbers them
// (fuzz/make_seeds.py), and the exports it leaves out with the reason. Both are checked against
// the library's export table (src/api/exports.inc) when this file is compiled: every export is
// called or left out, and every name given is an export.
#include <algorithm>
#include <array>
#include <string_view>

#include "cynor.h"
#include "export_calls.h"

namespace cynor::fuzz {
namespace {

using O = Oracle;
constexpr O kNone = O::None;
constexpr O kClean = O::CleanGcuReplies;

int readCommandData(Call& c, unsigned char* out, int* length) {
    return qelHWReadCommandEX(c.anyHandle(), c.node(), c.node(), nullptr, 0, out, length,
                              c.timeout());
}
int memoryData(Call& c, unsigned char* out, int* length) {
    return qelGetMemoryData(c.anyHandle(), c.node(), out, length, c.node(), c.length(256),
                            c.timeout());
}
int cardData(Call& c, unsigned char* out, int* length) {
    return qelGetCardData(c.anyHandle(), c.node(), out, length, c.node(), 0, c.timeout());
}
int logData(Call& c, unsigned char* out, int* length) {
    return qelGetLogData(c.anyHandle(), c.node(), out, length, c.node(), 0, c.timeout());
}
int eepromData(Call& c, unsigned char* out, int* length) {
    const int requestLength = c.length(8);
    auto request = c.bytes(requestLength);
    int detail = 0;
    return vqQEL412ReadEEPROM(c.anyHandle(), c.pointer(request), requestLength, out, length,
                              &detail, c.timeout());
}
int tableData(Call& c, unsigned char* out, int* length) {
    int detail = 0;
    auto run = c.in.boolean() ? &vqQEL412ReadTableEx : &vqQEL412ReadTable;
    return run(c.anyHandle(), c.in.inRange<int>(0, 4), out, length, &detail, c.timeout());
}
int userData(Call& c, unsigned char* out, int* length) {
    const int keyLength = c.length(40);
    auto key = c.bytes(keyLength);
    int detail = 0;
    return vqQEL412QueryUserRecord(c.anyHandle(), keyLength, c.pointer(key), out, length, &detail,
                                   c.timeout());
}
int moduleData(Call& c, unsigned char* out, int* length) {
    const int commandLength = c.length(20);
    auto command = c.bytes(commandLength);
    int detail = 0;
    return vqQEL412FPCMD(c.anyHandle(), c.pointer(command), commandLength, out, length, &detail,
                         c.timeout());
}

int node(Call& c, int (*run)(int, int, unsigned), const char* name) {
    return plain(name, run(c.anyHandle(), c.node(), c.timeout()));
}

constexpr FuzzedExport kTable[] = {
    {"qelHWReadCommand", "", kNone, [](Call& c) { return rawNode(c, 0); }},
    {"qelHWWriteCommand", "", kNone, [](Call& c) { return rawNode(c, 1); }},
    {"qelPollingCommand", "", kNone, [](Call& c) { return rawNode(c, 2); }},
    {"qelHWReadCommandEX", "", kNone,
     [](Call& c) { return countedCopy(c, "qelHWReadCommandEX", 254, true, readCommandData); }},
    {"qelRestart", "", kNone,
     [](Call& c) { return plain("qelRestart", qelRestart(c.anyHandle(), c.node(), c.timeout())); }},
    {"vqQEL412Set", "", kNone, [](Call& c) { return rawGcu(c, 0); }},
    {"vqQEL412PollingCommand", "", kNone, [](Call& c) { return rawGcu(c, 1); }},
    {"vqQEL412Dump", "", kNone, [](Call& c) { return rawGcu(c, 2); }},
    {"qelGetDateTime", "", kNone, [](Call& c) { return clockRead(c, false); }},
    {"qelSetDateTime", "", kNone,
     [](Call& c) {
         auto date = textFrom(c.in, 12);
         auto time = textFrom(c.in, 8);
         return plain("qelSetDateTime", qelSetDateTime(c.anyHandle(), c.node(), date.data(),
                                                       time.data(), c.timeout()));
     }},
    {"qelGetMemoryData", "", kNone,
     [](Call& c) { return countedCopy(c, "qelGetMemoryData", 254, false, memoryData); }},
    {"qelSetMemoryData", "", kNone,
     [](Call& c) {
         const int count = c.length(256);
         auto data = c.bytes(count);
         return plain("qelSetMemoryData", qelSetMemoryData(c.anyHandle(), c.node(), c.pointer(data),
                                                           c.node(), count, c.timeout()));
     }},
    {"qelGetVersion", "", kNone,
     [](Call& c) {
         GuardedBuffer version(CYNOR_NODE_VERSION_SIZE);
         const int result = qelGetVersion(c.anyHandle(), c.node(), version.text(), c.node());
         version.checkGuards("qelGetVersion");
         return plain("qelGetVersion", result);
     }},
    {"qelEraseFlash", "", kNone, [](Call& c) { return node(c, qelEraseFlash, "qelEraseFlash"); }},
    {"qelDeleteAllLog", "", kNone,
     [](Call& c) { return node(c, qelDeleteAllLog, "qelDeleteAllLog"); }},
    {"qelDeleteAllCard", "", kNone,
     [](Call& c) { return node(c, qelDeleteAllCard, "qelDeleteAllCard"); }},
    {"qelRestartSet", "", kNone, [](Call& c) { return node(c, qelRestartSet, "qelRestartSet"); }},
    {"qelAddCard", "qelDelCard", kNone,
     [](Call& c) {
         const int length = c.length(20);
         auto card = c.bytes(length);
         auto run = c.in.boolean() ? &qelAddCard : &qelDelCard;
         return plain("qelAddCard/qelDelCard",
                      run(c.anyHandle(), c.node(), c.pointer(card), length, c.timeout()));
     }},
    {"qelAddZCard", "qelDelZCard", kNone,
     [](Call& c) {
         auto digits = textFrom(c.in, 20);
         auto run = c.in.boolean() ? &qelAddZCard : &qelDelZCard;
         const int count = c.length(16);
         return plain("qelAddZCard/qelDelZCard",
                      run(c.anyHandle(), c.node(), c.in.boolean() ? nullptr : digits.data(), count,
                          c.timeout()));
     }},
    {"qelGetCardData", "", kNone,
     [](Call& c) { return countedCopy(c, "qelGetCardData", 304, false, cardData); }},
    {"qelPolling", "", kNone, [](Call& c) { return polling(c, 0); }},
    {"qelPollingCompress", "", kNone, [](Call& c) { return polling(c, 1); }},
    {"qelPollingUnCompress", "", kNone, [](Call& c) { return polling(c, 2); }},
    {"qelGetLogData", "", kNone,
     [](Call& c) { return countedCopy(c, "qelGetLogData", 704, false, logData); }},
    {"qelGetLogRecordCall", "", kNone, [](Call& c) { return storedLog(c, true); }},
    {"qelGetLogRecord", "", kNone, [](Call& c) { return storedLog(c, false); }},
    {"vqQEL412ReadParameter", "", kClean, [](Call& c) { return block(c, 0); }},
    {"vqQEL412WriteParameter", "", kNone,
     [](Call& c) {
         return payloadExport(c, "vqQEL412WriteParameter", &vqQEL412WriteParameter, 20);
     }},
    {"vqQEL412Initial", "", kNone,
     [](Call& c) {
         int detail = 0;
         return plain("vqQEL412Initial",
                      vqQEL412Initial(c.anyHandle(), c.node(), &detail, c.timeout()));
     }},
    {"vqQEL412GetInfo", "", kClean, [](Call& c) { return block(c, 1); }},
    {"vqQEL412SetEEPROM", "", kNone,
     [](Call& c) { return payloadExport(c, "vqQEL412SetEEPROM", &vqQEL412SetEEPROM, 300); }},
    {"vqQEL412ReadEEPROM", "", kClean,
     [](Call& c) { return countedCopy(c, "vqQEL412ReadEEPROM", 255, false, eepromData); }},
    {"vqQEL412WriteTime", "", kNone,
     [](Call& c) {
         auto date = textFrom(c.in, 12);
         auto time = textFrom(c.in, 8);
         int detail = 0;
         return plain("vqQEL412WriteTime", vqQEL412WriteTime(c.anyHandle(), date.data(),
                                                             time.data(), &detail, c.timeout()));
     }},
    {"vqQEL412ReadTime", "", kClean, [](Call& c) { return clockRead(c, true); }},
    {"vqQEL412SetMifareReader", "", kNone,
     [](Call& c) {
         return payloadExport(c, "vqQEL412SetMifareReader", &vqQEL412SetMifareReader, 40);
     }},
    {"vqQEL412WriteSRAM", "", kNone,
     [](Call& c) {
         const int length = c.length(600);
         auto data = c.bytes(length);
         int detail = 0;
         return plain("vqQEL412WriteSRAM",
                      vqQEL412WriteSRAM(c.anyHandle(), c.node(), c.pointer(data), length, &detail,
                                        c.timeout()));
     }},
    {"vqQEL412RemoteOpen", "", kNone,
     [](Call& c) {
         int detail = 0;
         return plain("vqQEL412RemoteOpen",
                      vqQEL412RemoteOpen(c.anyHandle(), c.node(), &detail, c.timeout()));
     }},
    {"vqQEL412ReadTable", "vqQEL412ReadTableEx", kClean,
     [](Call& c) { return countedCopy(c, "vqQEL412ReadTable(Ex)", 265, true, tableData); }},
    {"vqQEL412WriteTable", "vqQEL412WriteTableEx", kNone,
     [](Call& c) {
         const int length = c.length(600);
         auto data = c.bytes(length);
         int detail = 0;
         auto run = c.in.boolean() ? &vqQEL412WriteTable : &vqQEL412WriteTableEx;
         return plain("vqQEL412WriteTable(Ex)", run(c.anyHandle(), c.in.inRange<int>(0, 4),
                                                    c.pointer(data), length, &detail, c.timeout()));
     }},
    {"vqQEL412InsertMultiUserRecord", "", kNone, [](Call& c) { return userUpload(c); }},
    {"vqQEL412DeleteUserRecord", "", kNone,
     [](Call& c) {
         const int length = c.length(40);
         auto key = c.bytes(length);
         int detail = 0;
         return plain(
             "vqQEL412DeleteUserRecord",
             vqQEL412DeleteUserRecord(c.anyHandle(), length, c.pointer(key), &detail, c.timeout()));
     }},
    {"vqQEL412QueryUserRecord", "", kClean,
     [](Call& c) { return countedCopy(c, "vqQEL412QueryUserRecord", 255, false, userData); }},
    {"vqQEL412DeleteAllUserRecord", "", kNone,
     [](Call& c) {
         int detail = 0;
         return plain("vqQEL412DeleteAllUserRecord",
                      vqQEL412DeleteAllUserRecord(c.anyHandle(), &detail, c.timeout()));
     }},
    {"vqQEL412PollingData", "", kNone, [](Call& c) { return events(c, false); }},
    {"vqQEL437PollingData", "", kNone, [](Call& c) { return events(c, true); }},
    {"vqQEL412InsertMultiUserFingerPrinter", "", kNone,
     [](Call& c) { return fingerprintUpload(c, 1); }},
    {"vqQEL412InsertMultiUserFingerPrinter2", "", kNone,
     [](Call& c) { return fingerprintUpload(c, 2); }},
    {"vqQEL412InsertMultiUserFingerPrinter527", "", kNone,
     [](Call& c) { return fingerprintUpload(c, 3); }},
    {"vqQEL412QueryUserFingerPrinter", "", kClean, [](Call& c) { return templates(c, 0); }},
    {"vqQEL412QueryUserFingerPrinter2", "", kClean, [](Call& c) { return templates(c, 1); }},
    {"vqQEL412QueryMasterFP", "", kClean, [](Call& c) { return templates(c, 2); }},
    {"vqQEL412UpdateMasterFP", "", kNone,
     [](Call& c) {
         std::vector<std::uint8_t> first(sizeof(CYNORFingerprintTemplate2));
         std::vector<std::uint8_t> second(sizeof(CYNORFingerprintTemplate2));
         const auto given = c.in.bytes(first.size());
         std::copy(given.begin(), given.end(), first.begin());
         int detail = 0;
         return plain(
             "vqQEL412UpdateMasterFP",
             vqQEL412UpdateMasterFP(
                 c.anyHandle(), reinterpret_cast<CYNORFingerprintTemplate2*>(first.data()),
                 c.in.boolean() ? nullptr
                                : reinterpret_cast<CYNORFingerprintTemplate2*>(second.data()),
                 &detail, c.timeout()));
     }},
    {"vqQEL412GetFPInfo", "", kClean, [](Call& c) { return block(c, 2); }},
    {"vqQEL412FPCMD", "", kClean,
     [](Call& c) { return countedCopy(c, "vqQEL412FPCMD", 255, false, moduleData); }},
    {"vqQEL412DumpFile", "", kClean, [](Call& c) { return dump(c, 0); }},
    {"vqQEL412DumpLegalCard", "", kClean, [](Call& c) { return dump(c, 1); }},
    {"vqQEL412DumpEventLog", "", kClean, [](Call& c) { return dump(c, 2); }},
    {"vqQEL412BinToTxt", "", kClean, [](Call& c) { return binToText(c, 0); }},
    {"vqQEL412BinToTxt2", "", kClean, [](Call& c) { return binToText(c, 1); }},
    {"CYNORReadData", "", kNone, [](Call& c) { return rawRead(c, false); }},
    {"qelReadData", "", kNone, [](Call& c) { return rawRead(c, true); }},
    {"CYNORWriteData", "qelWriteData", kNone, [](Call& c) { return rawWrite(c); }},
    {"CYNORClearBuffer", "qelClearBuffer", kNone,
     [](Call& c) {
         auto run = c.in.boolean() ? &CYNORClearBuffer : &qelClearBuffer;
         return plain("CYNORClearBuffer", run(c.anyHandle()));
     }},
    {"vqSetGcuID", "", kNone,
     [](Call& c) {
         vqSetGcuID(c.in.integral<int>());
         return static_cast<int>(CYNOR_OK);
     }},
    // From here on in the order they were added.
    {"CYNORBinToText", "", kNone, [](Call& c) { return binToText(c, 2); }},
    {"CYNORSetChannelOption", "CYNORGetChannelOption", kNone,
     [](Call& c) { return channelOption(c); }},
    {"CYNORSetTraceCallback", "", kNone, [](Call& c) { return traceCallback(c); }},
    {"CYNORResultText", "CYNORLastErrorText", kNone, [](Call& c) { return libraryTexts(c); }},
    {"CYNORVersion", "", kNone, [](Call& c) { return libraryTexts(c); }},
    {"CYNORDumpStore", "", kClean, [](Call& c) { return dumpToHost(c); }},
    {"CYNORDecodeEvents", "", kNone, [](Call& c) { return decodedEvents(c); }},
};

// The exports the table does not call, and why.
struct LeftOut {
    std::string_view name;
    std::string_view why;
};
constexpr LeftOut kLeftOut[] = {
    {"CYNOROpenChannel", "the harness opens its channel with it before the calls of each input"},
    {"qelOpenChannel", "one function with CYNOROpenChannel"},
    {"vqOpenChannel", "one function with CYNOROpenChannel"},
    {"vqOpenChannelEX2",
     "a second channel per input; its bind, probe and connect outcomes have seam tests"},
    {"CYNORCloseChannel", "the harness closes its channel with it after the calls"},
    {"qelCloseChannel", "one function with CYNORCloseChannel"},
    {"vqCloseChannel", "one function with CYNORCloseChannel"},
    {"CYNORMapSerialPort", "would move the COM port the harness's serial peer stands on"},
    {"fnCYNOR", "a sample without behaviour"},
    {"fnQEL4", "a sample without behaviour"},
    {"nCYNOR", "a sample variable"},
    {"nQEL4", "a sample variable"},
    {"CCYNOR", "a sample class without behaviour"},
    {"CQEL4", "a sample class without behaviour"},
};

// Every name of the library's export table.
constexpr std::string_view kLibraryExports[] = {
#define CYNOR_FUNCTION(result, name, parameters) #name,
#define CYNOR_DECORATED(result, name, parameters) #name,
#define CYNOR_DATA(type, name) #name,
#define CYNOR_SAMPLE_CLASS(name) #name,
#include "api/exports.inc"
#undef CYNOR_FUNCTION
#undef CYNOR_DECORATED
#undef CYNOR_DATA
#undef CYNOR_SAMPLE_CLASS
};

constexpr bool isCalled(std::string_view name) {
    return std::any_of(std::begin(kTable), std::end(kTable), [&](const FuzzedExport& entry) {
        return entry.name == name || entry.alsoCalls == name;
    });
}
constexpr bool isLeftOut(std::string_view name) {
    return std::any_of(std::begin(kLeftOut), std::end(kLeftOut),
                       [&](const LeftOut& entry) { return entry.name == name; });
}
constexpr bool isExport(std::string_view name) {
    return std::find(std::begin(kLibraryExports), std::end(kLibraryExports), name) !=
           std::end(kLibraryExports);
}

constexpr bool everyExportCalledOrLeftOut() {
    return std::all_of(std::begin(kLibraryExports), std::end(kLibraryExports),
                       [](std::string_view name) { return isCalled(name) || isLeftOut(name); });
}
constexpr bool everyNameAnExport() {
    return std::all_of(std::begin(kTable), std::end(kTable),
                       [](const FuzzedExport& entry) {
                           return isExport(entry.name) &&
                                  (entry.alsoCalls.empty() || isExport(entry.alsoCalls));
                       }) &&
           std::all_of(std::begin(kLeftOut), std::end(kLeftOut), [](const LeftOut& entry) {
               return isExport(entry.name) && !isCalled(entry.name);
           });
}

static_assert(everyExportCalledOrLeftOut(),
              "an export of src/api/exports.inc is neither in the fuzz table nor left out");
static_assert(everyNameAnExport(),
              "a name in the fuzz table or its left-out list is no export, or is both");

}  // namespace

std::span<const FuzzedExport> fuzzedExports() { return kTable; }

}  // namespace cynor::fuzz
