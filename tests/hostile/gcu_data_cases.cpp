// The GCU-addressed events, fingerprint templates, dumps and text conversions.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cynor.h"
#include "hostile/call_check.h"
#include "hostile/export_cases.h"

namespace cynor::hostile {
namespace {

// Runs the data exports on exact-size guarded buffers and judges both the result and the bytes
// each call leaves behind. addGcuDataCases lists every export with the exchanges it may make, the
// codes it may return and a runner taking a CallContext. A runner registers its buffers with a
// CallCheck, calls the export, tests the values that depend on the result, and calls finish last,
// so that its problems are gathered once everything has been tested. Runners shared by several
// exports take a function pointer, and a record or template type where the layouts differ.
constexpr std::size_t kEventRecords = 255;
constexpr std::size_t kEventSize = sizeof(CYNOREventRecord);
constexpr unsigned kConversionTimeoutMs = 5000;

// Registered with Written::Any because whether it may be written hangs on one particular result
// code, not on success or failure; checkDetail tests that rule after the call.
int* detailOutput(CallCheck& check) { return check.intOutput("errorDetail", Written::Any); }

// Success counts as "not written" too: only CYNOR_E_STATUS1_OR_BAD_NAME lets the value differ from
// kUnwrittenInt, and even then a change is not demanded.
void checkDetail(CallCheck& check, int result, const int* detail) {
    check.expect(result == CYNOR_E_STATUS1_OR_BAD_NAME || *detail == kUnwrittenInt,
                 "errorDetail written although the result is " + std::to_string(result));
}

// A record the polling wrote keeps the caller's bytes where the layout says so, ends its
// texts with NUL bytes and leaves the text bytes after its NUL alone.
void checkEventRecord(CallCheck& check, const std::uint8_t* record, std::uint8_t fill,
                      std::size_t index) {
    // A record that still holds nothing but fill bytes passes as a whole, even below the announced
    // count; the layout rules apply once a single byte differs.
    const bool untouched =
        std::all_of(record, record + kEventSize, [fill](std::uint8_t b) { return b == fill; });
    if (untouched) return;
    const std::string which = "record " + std::to_string(index) + ": ";
    check.expect(record[offsetof(CYNOREventRecord, Reserved1)] == fill,
                 which + "Reserved1 written");
    for (std::size_t i = 0; i < sizeof(CYNOREventRecord::Reserved2); ++i) {
        check.expect(record[offsetof(CYNOREventRecord, Reserved2) + i] == fill,
                     which + "Reserved2 written");
    }
    // Date and Time need their NUL at a fixed index, 8 and 6, whereas Text may end anywhere within
    // its 16 bytes.
    check.expect(record[offsetof(CYNOREventRecord, Date) + 8] == 0, which + "Date without NUL");
    check.expect(record[offsetof(CYNOREventRecord, Time) + 6] == 0, which + "Time without NUL");
    const std::uint8_t* text = record + offsetof(CYNOREventRecord, Text);
    // The search is limited to the 16 bytes of the field, so a missing NUL is reported and not
    // looked for in the bytes that follow.
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(text, 0, 16));
    check.expect(nul != nullptr, which + "Text without NUL");
    if (nul != nullptr) {
        // For the text "AB" the NUL is at index 2 and bytes 3 to 15 must still be fill. A NUL at
        // index 15 leaves an empty range, which passes.
        check.expect(std::all_of(nul + 1, text + 16, [fill](std::uint8_t b) { return b == fill; }),
                     which + "Text bytes after its NUL written");
    }
}

using PollingData = int(CYNOR_CALL*)(int, int, CYNOREventRecord*, int*, int*, unsigned int);

CallOutcome pollingData(PollingData poll, const CallContext& context) {
    CallCheck check;
    Guarded& records = check.output("records", kEventRecords * kEventSize, Written::OnSuccess);
    int* count = check.intOutput("count", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = poll(context.handle, 0x01, records.as<CYNOREventRecord>(), count, detail,
                            context.timeoutMs);
    if (result == 0) {
        check.expect(*count >= 0 && *count <= 255, "count " + std::to_string(*count));
        // A count out of range is already reported above; the clamp keeps the loop below inside
        // the buffer, turning -1 into 0 and 300 into 255.
        const std::size_t announced = static_cast<std::size_t>(std::clamp(*count, 0, 255));
        // With a count of 3, everything from the fourth record to the end must be fill. At 255 the
        // offset equals the buffer size and nothing is left to compare.
        check.expect(records.untouchedFrom(announced * kEventSize),
                     "records written past the count announced");
        for (std::size_t i = 0; i < announced; ++i) {
            checkEventRecord(check, records.data() + i * kEventSize, records.fill(), i);
        }
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// The host's own poll (the raw exchange), its reply decoded by CYNORDecodeEvents in both
// layouts: the decoder reads only the reply's bytes and writes only the records it counts.
CallOutcome decodedEvents(const CallContext& context) {
    std::vector<std::uint8_t> reply(CYNOR_EVENT_REPLY_SIZE);
    int replyLength = CYNOR_EVENT_REPLY_CAPACITY;
    const int polled = vqQEL412PollingCommand(context.handle, 0x01, reply.data(), &replyLength,
                                              nullptr, context.timeoutMs);
    CallCheck check;
    if (polled != 0) return {polled, check.finish(polled)};
    const auto length = static_cast<std::size_t>(std::clamp(replyLength, 0, int(reply.size())));
    Guarded& bytes = check.input("reply", reply.data(), length);
    for (const int model : {412, 437}) {
        Guarded& records = check.output("records " + std::to_string(model),
                                        kEventRecords * kEventSize, Written::OnSuccess);
        int* count = check.intOutput("count " + std::to_string(model), Written::OnSuccess);
        int* fits = check.intOutput("fits " + std::to_string(model), Written::OnSuccess);
        const int result = CYNORDecodeEvents(bytes.data(), static_cast<int>(length), model,
                                             records.as<CYNOREventRecord>(), count, fits);
        check.expect(result == 0, "decoding failed with " + std::to_string(result));
        check.expect(*fits == 0 || *fits == 1, "fits " + std::to_string(*fits));
        const std::size_t written = static_cast<std::size_t>(std::clamp(*count, 0, 255));
        check.expect(records.untouchedFrom(written * kEventSize), "records written past the count");
    }
    return {0, check.finish(0)};
}

// Users whose texts fill their 16-byte fields with no NUL, followed by their templates; the
// 527 upload takes at most 14 characters in the identifier of every record after the first.
template <typename Record>
std::vector<Record> fingerprintUsers(bool later14) {
    std::vector<Record> records(2);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Gives every byte a value, because upload passes the vector on as raw bytes. The first
        // record is filled with 0x31 and the second with 0x32, so their templates differ.
        std::memset(&records[i], static_cast<int>(0x31 + i), sizeof(Record));
        // Copies 16 characters and leaves out the literal's own NUL, so an export that searched
        // for the end of the text would run on into the next field.
        std::memcpy(records[i].Id, "ABCDEFGHIJKLMNOP", 16);
        // The second identifier becomes "ABCDEFGHIJKLMN" and two zero bytes, while the first keeps
        // all 16 characters.
        if (later14 && i > 0) std::memset(records[i].Id + 14, 0, 2);
        std::memcpy(records[i].Name, "QRSTUVWXYZABCDEF", 16);
    }
    return records;
}

template <typename Record>
using UploadFunction = int(CYNOR_CALL*)(int, int, int, int, const Record*, int*, unsigned int);

template <typename Record>
CallOutcome upload(UploadFunction<Record> send, bool later14, const CallContext& context) {
    CallCheck check;
    const auto users = fingerprintUsers<Record>(later14);
    // The buffer ends right after the second record, so reading a third would start in the guard
    // bytes, which the sanitizer build poisons.
    Guarded& records = check.input("records", users.data(), users.size() * sizeof(Record));
    int* detail = detailOutput(check);
    const int result =
        send(context.handle, 16, 16, 2, records.as<Record>(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

template <typename Template>
using QueryFunction = int(CYNOR_CALL*)(int, int, const unsigned char*, Template*, Template*, int*,
                                       int*, unsigned int);

// The hostile terminal's honest side stores USER0001 with first-form templates and USER0002
// with second-form ones.
template <typename Template>
CallOutcome queryTemplates(QueryFunction<Template> query, int recordSize,
                           const CallContext& context) {
    CallCheck check;
    // The form is told from the size of the template type, which works only while the two structs
    // differ in size.
    const bool secondForm = sizeof(Template) == sizeof(CYNORFingerprintTemplate2);
    // No '\0' is appended, unlike the file names in dump and convert: the key buffer ends after
    // its 8 characters.
    Guarded& key = check.input("key", std::string(secondForm ? "USER0002" : "USER0001"));
    // Each template has a guarded buffer of its own, so bytes running over the end of the first
    // land in a guard and not in the second.
    Guarded& first = check.output("firstTemplate", sizeof(Template), Written::OnSuccess);
    Guarded& second = check.output("secondTemplate", sizeof(Template), Written::OnSuccess);
    int* size = check.intOutput("recordSizeOut", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = query(context.handle, 8, key.data(), first.as<Template>(),
                             second.as<Template>(), size, detail, context.timeoutMs);
    // The size is compared only after success; after a failure, Written::OnSuccess requires it to
    // be unwritten.
    if (result == 0) check.expect(*size == recordSize, "recordSizeOut " + std::to_string(*size));
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome queryMaster(const CallContext& context) {
    CallCheck check;
    // The size is a plain number, not sizeof as in queryTemplates, so the bytes allowed to the
    // export do not move with the struct's layout.
    Guarded& first = check.output("firstTemplate", 386, Written::OnSuccess);
    Guarded& second = check.output("secondTemplate", 386, Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result =
        vqQEL412QueryMasterFP(context.handle, first.as<CYNORFingerprintTemplate2>(),
                              second.as<CYNORFingerprintTemplate2>(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome updateMaster(const CallContext& context) {
    CallCheck check;
    const std::vector<std::uint8_t> bytes(386, 0x4D);
    Guarded& first = check.input("firstTemplate", bytes.data(), bytes.size());
    Guarded& second = check.input("secondTemplate", bytes.data(), bytes.size());
    int* detail = detailOutput(check);
    const int result =
        vqQEL412UpdateMasterFP(context.handle, first.as<CYNORFingerprintTemplate2>(),
                               second.as<CYNORFingerprintTemplate2>(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome fingerprintInfo(const CallContext& context) {
    CallCheck check;
    Guarded& info = check.output("info", 16, Written::OnSuccess);
    int* dataCount = check.intOutput("dataCount", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result =
        vqQEL412GetFPInfo(context.handle, info.data(), dataCount, detail, context.timeoutMs);
    if (result == 0) {
        // The count is held to 0 to 255 and not to the 16 bytes of info, so it is not used as an
        // offset into that buffer.
        check.expect(*dataCount >= 0 && *dataCount <= 255,
                     "dataCount " + std::to_string(*dataCount));
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome moduleCommand(const CallContext& context) {
    CallCheck check;
    const unsigned char command[] = {0x01, 0x02, 0x03, 0x04};
    Guarded& bytes = check.input("commandBytes", command, sizeof command);
    Guarded& out = check.output("replyData", 255, Written::OnSuccess);
    int* outLength = check.intOutput("replyDataLength", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = vqQEL412FPCMD(context.handle, bytes.data(), sizeof command, out.data(),
                                     outLength, detail, context.timeoutMs);
    if (result == 0) {
        check.expect(*outLength >= 0 && *outLength <= 255,
                     "outLength " + std::to_string(*outLength));
        // A length of -1 becomes 0, so the whole buffer must be untouched. Cast as it is, it would
        // be a huge offset that untouchedFrom cuts to 255, and nothing would be compared. A length
        // above 255 is cut the same way, after being reported above.
        check.expect(out.untouchedFrom(static_cast<std::size_t>(std::max(*outLength, 0))),
                     "replyData written past its length");
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

using DumpFunction = int(CYNOR_CALL*)(int, const char*, int*, unsigned int);

CallOutcome dump(DumpFunction run, const char* file, const CallContext& context) {
    CallCheck check;
    // The folder is shared by cases running at the same time on other threads, so each case needs
    // a file name of its own.
    const std::string path = (std::filesystem::path(context.folder) / file).string();
    Guarded& name = check.input("fileName", path + '\0');
    // Written whenever a dump request meets status 1, also by the request that ends the dump.
    int* detail = check.intOutput("errorDetail", Written::Any);
    const int result = run(context.handle, name.text(), detail, context.timeoutMs);
    // After a failure nothing is asked of the file, which may exist or not.
    if (result == 0) check.expect(std::filesystem::exists(path), "no dump file after success");
    return {result, check.finish(result)};
}

// The dump to the host: the callback sees the start (no bytes) first, then blocks of 1 to
// CYNOR_DUMP_BLOCK_SIZE bytes, and is called no more once the export has returned.
struct HostDump {
    int calls = 0;
    std::vector<std::string> problems;
};

int CYNOR_CALL takeHostBlock(void* context, const unsigned char* bytes, int length) {
    auto& dump = *static_cast<HostDump*>(context);
    const bool start = dump.calls++ == 0;
    const bool shaped = start ? bytes == nullptr && length == 0
                              : bytes != nullptr && length >= 1 && length <= CYNOR_DUMP_BLOCK_SIZE;
    if (!shaped) {
        dump.problems.push_back("call " + std::to_string(dump.calls) +
                                " of the block callback with " + std::to_string(length) + " bytes");
    }
    return 1;
}

CallOutcome dumpToHost(const CallContext& context) {
    CallCheck check;
    int* detail = check.intOutput("errorDetail", Written::Any);
    HostDump dump;
    const int result = CYNORDumpStore(context.handle, CYNOR_DUMP_EVENT_LOG, &takeHostBlock, &dump,
                                      detail, context.timeoutMs);
    for (const std::string& problem : dump.problems) check.expect(false, problem);
    // A failing start calls nothing; once started, the dump ends with 0 or a block's failure.
    check.expect(result != 0 || dump.calls >= 1, "a dump that succeeded without its start");
    return {result, check.finish(result)};
}

using ConversionFunction = int(CYNOR_CALL*)(int, const char*, const char*, int*, unsigned int);

CallOutcome convert(ConversionFunction run, const char* stem, const CallContext& context) {
    CallCheck check;
    const std::filesystem::path folder(context.folder);
    const std::string binary = (folder / (std::string(stem) + ".bin")).string();
    const std::string text = (folder / (std::string(stem) + ".txt")).string();
    {
        // Three records for names of 8 bytes, the last one cut short.
        std::ofstream out(binary, std::ios::binary | std::ios::trunc);
        // The stream is closed at the end of this block, before the export runs, so the conversion
        // does not meet bytes still waiting in the stream's buffer.
        const std::vector<char> records(40, 'R');
        out.write(records.data(), static_cast<std::streamsize>(records.size()));
    }
    // The longest name field a parameter block gives, so that every line is at its longest.
    std::vector<std::uint8_t> parameters(10, 0);
    parameters[2] = 0xFF;
    // The result is ignored because a hostile terminal may spoil this write; the checks below hold
    // whether or not the block was stored.
    vqQEL412WriteParameter(context.handle, parameters.data(), 10, nullptr, context.timeoutMs);
    Guarded& binaryName = check.input("binFileName", binary + '\0');
    Guarded& textName = check.input("textFileName", text + '\0');
    int* detail = detailOutput(check);
    const int result = run(context.handle, binaryName.text(), textName.text(), detail, 0);
    if (result == 0) check.expect(std::filesystem::exists(text), "no text file after success");
    // A failing parameter read comes before any file is touched.
    if (result != 0 && result != CYNOR_E_INPUT_FILE) {
        // With CYNOR_E_INPUT_FILE a text file is neither demanded nor forbidden.
        check.expect(!std::filesystem::exists(text), "a text file after the parameter read failed");
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// The conversion with the longest name field given by the caller: no terminal is asked.
CallOutcome convertWithLength(const CallContext& context) {
    CallCheck check;
    const std::filesystem::path folder(context.folder);
    const std::string binary = (folder / "convert-given.bin").string();
    const std::string text = (folder / "convert-given.txt").string();
    {
        std::ofstream out(binary, std::ios::binary | std::ios::trunc);
        const std::vector<char> records(600, 'R');
        out.write(records.data(), static_cast<std::streamsize>(records.size()));
    }
    Guarded& binaryName = check.input("binFileName", binary + '\0');
    Guarded& textName = check.input("textFileName", text + '\0');
    const int result = CYNORBinToText(binaryName.text(), textName.text(), 255, 1);
    if (result == 0) check.expect(std::filesystem::exists(text), "no text file after success");
    return {result, check.finish(result)};
}

}  // namespace

void addGcuDataCases(std::vector<ExportCase>& cases) {
    const std::set<int> set = gcuSetCodes();
    const TerminalCases add(cases, Family::Gcu);
    using C = const CallContext&;
    const Exchange single{ExchangeKind::GcuSetOrDump};

    add("vqQEL412PollingData", {{ExchangeKind::GcuPolling}}, gcuPollingCodes(),
        [](C c) { return pollingData(vqQEL412PollingData, c); });
    add("vqQEL437PollingData", {{ExchangeKind::GcuPolling}}, gcuPollingCodes(),
        [](C c) { return pollingData(vqQEL437PollingData, c); });
    add("CYNORDecodeEvents", {{ExchangeKind::GcuPolling}}, gcuPollingCodes(), decodedEvents);

    const std::set<int> uploads = with(set, {1101, 1102});
    add("vqQEL412InsertMultiUserFingerPrinter", {single}, uploads, [](C c) {
        return upload<CYNORFingerprintUserRecord>(vqQEL412InsertMultiUserFingerPrinter, false, c);
    });
    add("vqQEL412InsertMultiUserFingerPrinter2", {single}, uploads, [](C c) {
        return upload<CYNORFingerprintUserRecord2>(vqQEL412InsertMultiUserFingerPrinter2, false, c);
    });
    add("vqQEL412InsertMultiUserFingerPrinter527", {single}, uploads, [](C c) {
        return upload<CYNORFingerprintUserRecord2>(vqQEL412InsertMultiUserFingerPrinter527, true,
                                                   c);
    });
    add("vqQEL412QueryUserFingerPrinter", {single}, set, [](C c) {
        return queryTemplates<CYNORFingerprintTemplate>(vqQEL412QueryUserFingerPrinter, 278, c);
    });
    add("vqQEL412QueryUserFingerPrinter2", {single}, set, [](C c) {
        return queryTemplates<CYNORFingerprintTemplate2>(vqQEL412QueryUserFingerPrinter2, 806, c);
    });
    add("vqQEL412QueryMasterFP", {single}, set, queryMaster);
    add("vqQEL412UpdateMasterFP", {single}, set, updateMaster);
    add("vqQEL412GetFPInfo", {single}, set, fingerprintInfo);
    add("vqQEL412FPCMD", {single}, set, moduleCommand);

    // A dump is its start request and the block requests up to its end, which the hostile
    // terminal forces after a few spoiled ones; the endless streams may take a few more.
    const Exchange dumpRequests{ExchangeKind::GcuSetOrDump, 0, 12};
    const std::set<int> files = with(set, {1023});
    add("vqQEL412DumpFile", {dumpRequests}, files,
        [](C c) { return dump(vqQEL412DumpFile, "file.bin", c); });
    add("vqQEL412DumpLegalCard", {dumpRequests}, files,
        [](C c) { return dump(vqQEL412DumpLegalCard, "cards.bin", c); });
    add("vqQEL412DumpEventLog", {dumpRequests}, files,
        [](C c) { return dump(vqQEL412DumpEventLog, "events.bin", c); });

    add("CYNORDumpStore", {dumpRequests}, set, dumpToHost);

    const std::vector<Exchange> conversion{single,
                                           {ExchangeKind::GcuSetOrDump, kConversionTimeoutMs}};
    add("vqQEL412BinToTxt", conversion, files,
        [](C c) { return convert(vqQEL412BinToTxt, "convert1", c); });
    add("vqQEL412BinToTxt2", conversion, files,
        [](C c) { return convert(vqQEL412BinToTxt2, "convert2", c); });
    cases.push_back({.name = "CYNORBinToText", .codes = {0, 1023}, .call = convertWithLength});
}

}  // namespace cynor::hostile
