// The calls of the GCU-addressed exports.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "cynor.h"
#include "export_calls.h"

namespace cynor::fuzz {
namespace {

bool isDigitText(const char* text, std::size_t length) {
    return std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; });
}

// Every record below the count is written whole in its layout, and none after it: the count
// names no record that was not written.
void expectEventRecords(const GuardedBuffer& buffer, int count, const char* exportName) {
    const auto* records = reinterpret_cast<const CYNOREventRecord*>(buffer.data());
    const int written = std::min(count, CYNOR_EVENT_RECORDS_SIZE);
    for (int i = 0; i < written; ++i) {
        const CYNOREventRecord& r = records[i];
        if (std::memcmp(r.Date, "20", 2) != 0 || !isDigitText(r.Date, 8) || r.Date[8] != '\0' ||
            !isDigitText(r.Time, 6) || r.Time[6] != '\0' ||
            std::memchr(r.Text, 0, sizeof r.Text) == nullptr || r.FlagBit > 1) {
            finding("an event record below the count not written in its layout by", exportName);
        }
    }
    if (!buffer.untouchedFrom(static_cast<std::size_t>(written) * sizeof(CYNOREventRecord))) {
        finding("an event record written beyond the count by", exportName);
    }
}

// The count rule against the reply the poll took: a count of E needs at least E event bytes
// around the reply's 14 bytes of frame and count.
void expectCountFitsReply(const TraceLog& trace, int count, const char* exportName) {
    if (!trace.on || trace.exchanges.size() != 1 || count == 0) {
        return;
    }
    const auto received = static_cast<int>(trace.exchanges.front().size());
    if (received - 14 < count) {
        finding("an event count beyond the events that arrived from", exportName);
    }
}

}  // namespace

int rawGcu(Call& c, int kind) {
    const char* name = kind == 0   ? "vqQEL412Set"
                       : kind == 1 ? "vqQEL412PollingCommand"
                                   : "vqQEL412Dump";
    int length = kind == 2 ? -3 : c.length(1200);
    const int capacity = kind == 2    ? CYNOR_GCU_DUMP_REPLY_SIZE - 1
                         : length < 1 ? CYNOR_GCU_REPLY_CAPACITY
                                      : length;
    const int stated = length;
    GuardedBuffer reply(static_cast<std::size_t>(capacity) + 1);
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
    if (length != stated) expectCount(length, 0, capacity, name);
    if (detail != -7 && result != CYNOR_E_STATUS1_OR_BAD_NAME) {
        finding("errorDetail written without status 1 by", name);
    }
    return result;
}

int block(Call& c, int which) {
    const char* names[] = {"vqQEL412ReadParameter", "vqQEL412GetInfo", "vqQEL412GetFPInfo"};
    const char* name = names[which];
    GuardedBuffer out(which == 0 ? CYNOR_PARAMETER_BLOCK_SIZE : CYNOR_INFO_BLOCK_SIZE);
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
        const auto carried = std::min<std::size_t>(static_cast<std::size_t>(count), out.size());
        expectSentBytes(out.bytes().first(carried), c.terminal.sent(), name);
    } else if (count != -7 || !out.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
    return result;
}

int templates(Call& c, int which) {
    const char* names[] = {"vqQEL412QueryUserFingerPrinter", "vqQEL412QueryUserFingerPrinter2",
                           "vqQEL412QueryMasterFP"};
    const char* name = names[which];
    const std::size_t size =
        which == 0 ? sizeof(CYNORFingerprintTemplate) : sizeof(CYNORFingerprintTemplate2);
    GuardedBuffer first(size);
    GuardedBuffer second(size);
    int recordSize = -7;
    int detail = 0;
    int result = 0;
    if (which == 2) {
        result = vqQEL412QueryMasterFP(
            c.anyHandle(), reinterpret_cast<CYNORFingerprintTemplate2*>(first.data()),
            reinterpret_cast<CYNORFingerprintTemplate2*>(second.data()), &detail, c.timeout());
    } else {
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
    if (result == CYNOR_OK && which != 2 && recordSize != (which == 0 ? 278 : 806)) {
        finding("a wrong record size from", name);
    }
    if (result != CYNOR_OK && (!first.untouchedFrom(0) || !second.untouchedFrom(0))) {
        finding("templates written on failure by", name);
    }
    return result;
}

int events(Call& c, bool qel437) {
    const char* name = qel437 ? "vqQEL437PollingData" : "vqQEL412PollingData";
    GuardedBuffer records(CYNOR_EVENT_RECORDS_SIZE * sizeof(CYNOREventRecord));
    int count = -7;
    int detail = 0;
    auto run = qel437 ? &vqQEL437PollingData : &vqQEL412PollingData;
    const int result =
        run(c.anyHandle(), c.node(), reinterpret_cast<CYNOREventRecord*>(records.data()), &count,
            &detail, c.timeout());
    expectKnownResult(result, name);
    records.checkGuards(name);
    if (result == CYNOR_OK) {
        expectCount(count, 0, CYNOR_EVENT_RECORDS_SIZE, name);
        expectEventRecords(records, count, name);
        expectCountFitsReply(c.trace, count, name);
    } else if (count != -7 || !records.untouchedFrom(0)) {
        finding("outputs written on failure by", name);
    }
    return result;
}

// A reply of the input's bytes decoded for a model the input picks, 412, 437 or another
// number: nothing is written past the records, and a reply judged to fit names records that
// were written, or none with the 14 bytes of an empty reply.
int decodedEvents(Call& c) {
    const char* name = "CYNORDecodeEvents";
    constexpr int kModels[] = {412, 437, 0};
    const int model = kModels[c.in.inRange<std::size_t>(0, 2)];
    const std::vector<std::uint8_t> reply = c.in.bytes(c.in.inRange<std::size_t>(0, 2048));
    GuardedBuffer records(CYNOR_EVENT_RECORDS_SIZE * sizeof(CYNOREventRecord));
    int count = -7;
    int fits = -7;
    const int result =
        CYNORDecodeEvents(reply.data(), static_cast<int>(reply.size()), model,
                          reinterpret_cast<CYNOREventRecord*>(records.data()), &count, &fits);
    expectKnownResult(result, name);
    records.checkGuards(name);
    if (result != CYNOR_OK) {
        if (count != -7 || fits != -7 || !records.untouchedFrom(0)) {
            finding("outputs written on refusal by", name);
        }
        return result;
    }
    expectCount(count, 0, CYNOR_EVENT_RECORDS_SIZE, name);
    expectEventRecords(records, count, name);
    if (fits != 0 && fits != 1) finding("a fit neither 0 nor 1 from", name);
    if (fits == 1 && count == 0 && reply.size() != 14) {
        finding("a reply of other than 14 bytes without events judged to fit by", name);
    }
    return result;
}

template <typename Record>
std::vector<Record> recordsFrom(FuzzInput& in, int count) {
    std::vector<Record> records(static_cast<std::size_t>(std::max(count, 0)));
    for (Record& record : records) {
        const auto given = in.bytes(sizeof record);
        std::copy(given.begin(), given.end(), reinterpret_cast<std::uint8_t*>(&record));
    }
    return records;
}

int userUpload(Call& c) {
    const int count = c.in.inRange<int>(-1, 4);
    auto records = recordsFrom<CYNORUserInputRecord>(c.in, count);
    const auto* pointer = c.in.inRange<int>(0, 31) == 31 ? nullptr : records.data();
    const int idWidth = c.in.inRange<int>(-1, 20);
    const int nameWidth = c.in.inRange<int>(-1, 20);
    int detail = 0;
    return plain("vqQEL412InsertMultiUserRecord",
                 vqQEL412InsertMultiUserRecord(c.anyHandle(), idWidth, nameWidth, count, pointer,
                                               &detail, c.timeout()));
}

int fingerprintUpload(Call& c, int which) {
    const int count = c.in.inRange<int>(-1, 4);
    int detail = 0;
    if (which == 1) {
        auto records = recordsFrom<CYNORFingerprintUserRecord>(c.in, count);
        const auto* pointer = c.in.inRange<int>(0, 31) == 31 ? nullptr : records.data();
        const int idWidth = c.in.inRange<int>(-1, 20);
        const int nameWidth = c.in.inRange<int>(-1, 20);
        return plain("vqQEL412InsertMultiUserFingerPrinter",
                     vqQEL412InsertMultiUserFingerPrinter(c.anyHandle(), idWidth, nameWidth, count,
                                                          pointer, &detail, c.timeout()));
    }
    auto records = recordsFrom<CYNORFingerprintUserRecord2>(c.in, count);
    const auto* pointer = c.in.inRange<int>(0, 31) == 31 ? nullptr : records.data();
    const int idWidth = c.in.inRange<int>(-1, 20);
    const int nameWidth = c.in.inRange<int>(-1, 20);
    auto run = which == 2 ? &vqQEL412InsertMultiUserFingerPrinter2
                          : &vqQEL412InsertMultiUserFingerPrinter527;
    return plain(which == 2 ? "vqQEL412InsertMultiUserFingerPrinter2"
                            : "vqQEL412InsertMultiUserFingerPrinter527",
                 run(c.anyHandle(), idWidth, nameWidth, count, pointer, &detail, c.timeout()));
}

// A payload export: (handle, data, length, errorDetail, timeout).
int payloadExport(Call& c, const char* name,
                  int (*run)(int, const unsigned char*, int, int*, unsigned), int usual) {
    const int length = c.length(usual);
    auto data = c.bytes(length);
    int detail = 0;
    return plain(name, run(c.anyHandle(), c.pointer(data), length, &detail, c.timeout()));
}

int dump(Call& c, int which) {
    const char* names[] = {"vqQEL412DumpFile", "vqQEL412DumpLegalCard", "vqQEL412DumpEventLog"};
    auto run = which == 0   ? &vqQEL412DumpFile
               : which == 1 ? &vqQEL412DumpLegalCard
                            : &vqQEL412DumpEventLog;
    const std::string path = c.file("dump.bin");
    int detail = 0;
    const int result = plain(names[which], run(c.anyHandle(), path.c_str(), &detail, c.timeout()));
    ::unlink(path.c_str());
    return result;
}

// The dump to the host: every call of the callback is the start (no bytes) or one block of 1
// to CYNOR_DUMP_BLOCK_SIZE bytes; the callback stops the dump now and then.
struct HostDump {
    int stopAtCall;
    int calls = 0;
};

int CYNOR_CALL takeHostBlock(void* context, const unsigned char* bytes, int length) {
    auto& dump = *static_cast<HostDump*>(context);
    const bool start = dump.calls == 0;
    const bool shaped = start ? bytes == nullptr && length == 0
                              : bytes != nullptr && length >= 1 && length <= CYNOR_DUMP_BLOCK_SIZE;
    if (!shaped) finding("a dump block callback with a start or block of the wrong shape");
    return dump.calls++ == dump.stopAtCall ? 0 : 1;
}

int dumpToHost(Call& c) {
    HostDump dump{.stopAtCall = c.in.inRange<int>(0, 7)};
    const int kind = c.in.inRange<int>(0, 4);
    const CYNORDumpBlockCallback callback =
        c.in.inRange<int>(0, 31) == 31 ? nullptr : &takeHostBlock;
    int detail = 0;
    const int result = CYNORDumpStore(c.anyHandle(), kind, callback, &dump, &detail, c.timeout());
    if (result != CYNOR_OK && dump.calls > 0 && dump.calls - 1 == dump.stopAtCall) {
        finding("a dump the callback stopped that did not return 0");
    }
    return plain("CYNORDumpStore", result);
}

// The conversions; now and then the text file is the binary file itself, which must stay whole.
int binToText(Call& c, int form) {
    const char* names[] = {"vqQEL412BinToTxt", "vqQEL412BinToTxt2", "CYNORBinToText"};
    const std::string input = c.file("in.bin");
    const auto bytes = c.in.bytes(c.in.inRange<std::size_t>(0, 2000));
    const bool ontoItself = c.in.inRange<int>(0, 7) == 7;
    const std::string output = ontoItself ? input : c.file("out.txt");
    if (FILE* file = std::fopen(input.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    int detail = 0;
    int result = 0;
    if (form == 2) {
        result = CYNORBinToText(input.c_str(), output.c_str(), c.in.inRange<int>(-1, 256),
                                c.in.inRange<int>(-1, 2));
    } else {
        auto run = form == 1 ? &vqQEL412BinToTxt2 : &vqQEL412BinToTxt;
        result = run(c.anyHandle(), input.c_str(), output.c_str(), &detail, c.timeout());
    }
    plain(names[form], result);
    if (ontoItself) {
        std::vector<std::uint8_t> kept(bytes.size() + 1);
        FILE* file = std::fopen(input.c_str(), "rb");
        const std::size_t got = file != nullptr ? std::fread(kept.data(), 1, kept.size(), file) : 0;
        if (file != nullptr) std::fclose(file);
        if (got != bytes.size() || !std::equal(bytes.begin(), bytes.end(), kept.begin())) {
            finding("a conversion onto its own input that changed it:", names[form]);
        }
    }
    ::unlink(input.c_str());
    ::unlink(output.c_str());
    return result;
}

}  // namespace cynor::fuzz
