// The GCU-addressed transactions, configuration, clock, SRAM, tables and user records.
#include <algorithm>
#include <cstring>

#include "cynor.h"
#include "hostile/call_check.h"
#include "hostile/export_cases.h"

namespace cynor::hostile {
namespace {

// Time-out 0 means the call's own, and the count is 1. At 30 ms over TCP that is 3110 for purge
// and write, 200 + 150 for the first read and 300 + 150 for the further one: 3910 ms before the
// margin.
const Exchange kSet{ExchangeKind::GcuSetOrDump};

// An errorDetail output, and the check that it was written only with status 1 (1001).
int* detailOutput(CallCheck& check) { return check.intOutput("errorDetail", Written::Any); }

// An untouched errorDetail still holds kUnwrittenInt. With result 1001 nothing is asked of the
// value, so a call that returns 1001 passes whether or not it wrote one.
void checkDetail(CallCheck& check, int result, const int* detail) {
    check.expect(result == CYNOR_E_STATUS1_OR_BAD_NAME || *detail == kUnwrittenInt,
                 "errorDetail written although the result is " + std::to_string(result));
}

// A set or polling reply length is either the caller's value or at most the capacity; a set or
// dump succeeds only with 13 bytes or more (a polling reply with status 0 needs only its CRC).
void checkReplyLength(CallCheck& check, int result, int length, int stated, int capacity,
                      bool polling) {
    // The first test lets an unwritten length through. With 16 stated and a capacity of 16,
    // lengths 0 to 16 pass, while 17 and -1 are reported.
    check.expect(length == stated || (length >= 0 && length <= capacity),
                 "replyLength " + std::to_string(length) + " beyond the capacity " +
                     std::to_string(capacity));
    check.expect(result != 0 || polling || length >= 13,
                 "a reply of " + std::to_string(length) + " bytes succeeded");
}

// Picks the export rawExchange calls, and with it the size of the reply buffer and the rules for
// the reply length.
enum class Raw { Set, Dump, Polling };

// The largest payloads the set and dump frames carry, of bytes that never look like a
// start byte.
constexpr int kLargestSetPayload = 65534;
constexpr int kLargestDumpPayload = 65535;

// Runs one set, dump or polling. The capacity goes in through replyLength, the same int the export
// writes the reply's length to, so an unwritten length reads back as the capacity. Capacity 0
// states no limit, and the buffer is then sized for the largest reply allowed for.
CallOutcome rawExchange(Raw kind, int capacity, const CallContext& context, int payloadSize = 0) {
    CallCheck check;
    // A dump gets 2048 bytes whatever the capacity says. The buffer is one byte longer than this
    // for the NUL, so capacity 16 gives 17 bytes, and a reply of 16 still has room for its NUL at
    // index 16.
    const int most = kind == Raw::Dump ? 2048 : (capacity > 0 ? capacity : 65535);
    Guarded& reply = check.output("reply", static_cast<std::size_t>(most) + 1, Written::Any);
    int* length = check.intOutput("replyLength", Written::Any, capacity);
    int* detail = detailOutput(check);
    int result = 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(payloadSize), 0x5C);
    if (kind == Raw::Set) {
        Guarded& payload = check.input("payload", bytes.data(), bytes.size());
        result = vqQEL412Set(context.handle, 4, payload.data(), payloadSize, reply.data(), length,
                             detail, context.timeoutMs);
    } else if (kind == Raw::Dump) {
        // A dump without a stated payload size sends these two bytes. payloadSize stays 0 then,
        // which is why the call below takes its length from bytes.size().
        if (payloadSize == 0) bytes = {0x01, 0x02};
        Guarded& payload = check.input("payload", bytes.data(), bytes.size());
        result = vqQEL412Dump(context.handle, payload.data(), static_cast<int>(bytes.size()),
                              reply.data(), length, detail, context.timeoutMs);
    } else {
        result = vqQEL412PollingCommand(context.handle, 0x01, reply.data(), length, detail,
                                        context.timeoutMs);
    }
    checkReplyLength(check, result, *length, capacity, most, kind == Raw::Polling);
    // A polling reply length is written only once the CRC matched: a failed read ends the
    // exchange before, or ends the gathering with 1006.
    const bool readFailed = result == CYNOR_E_IO_FAILED || result == CYNOR_E_TIMEOUT ||
                            result == CYNOR_E_WAIT_FAILED || result == CYNOR_E_NO_DATA;
    // Only polling is held to this. A set or dump may have written its length before it failed, so
    // for those checkReplyLength alone decides.
    if (kind == Raw::Polling && readFailed) {
        check.expect(*length == capacity, "replyLength written by a polling that failed");
    }
    // The length is range-checked again because it becomes an index here: a wrong one must end as
    // a reported problem, not as a read outside the buffer. Serial lines are left out, since a
    // read that succeeds on a retry stores no NUL there.
    if (result == 0 && !context.serial && *length >= 0 && *length <= most) {
        check.expect(reply.data()[*length] == 0, "no NUL after the reply");
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// A command that sends bytes and reads nothing back but its status.
using SendFunction = int(CYNOR_CALL*)(int, const unsigned char*, int, int*, unsigned int);

// Shared by the exports that have the SendFunction signature, so a case only names the export and
// its size. The input holds exactly size bytes, and the same number is passed as the length.
CallOutcome sendBytes(SendFunction send, std::size_t size, const CallContext& context) {
    CallCheck check;
    std::vector<std::uint8_t> bytes(size);
    // Counting from 1 gives 10 bytes the values 1 to 10, all different and none zero. From size
    // 256 on the cast would wrap to 0.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    Guarded& data = check.input("data", bytes.data(), bytes.size());
    int* detail = detailOutput(check);
    const int result =
        send(context.handle, data.data(), static_cast<int>(size), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// A block that follows reply byte 9 (parameter block, information block, module information).
using BlockFunction = int(CYNOR_CALL*)(int, unsigned char*, int*, int*, unsigned int);

// The block has exactly the size the case gives, 10 or 16 bytes. dataCount is looked at only after
// a success, since it is an output declared as written on success.
CallOutcome readBlock(BlockFunction read, std::size_t size, const CallContext& context) {
    CallCheck check;
    Guarded& block = check.output("block", size, Written::OnSuccess);
    int* dataCount = check.intOutput("dataCount", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = read(context.handle, block.data(), dataCount, detail, context.timeoutMs);
    if (result == 0) {
        // The limit is the range of one byte, not the size of the block, so a dataCount above size
        // is not reported here.
        check.expect(*dataCount >= 0 && *dataCount <= 255,
                     "dataCount " + std::to_string(*dataCount));
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome initial(const CallContext& context) {
    CallCheck check;
    int* detail = detailOutput(check);
    const int result = vqQEL412Initial(context.handle, 0x1FF, detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// Common to the EEPROM read and the user query, both of which hand over a 255-byte buffer. After a
// success the bytes from outLength on must be untouched: with outLength 3, that is out[3] to
// out[254]. A failed call returns at once, as outLength then holds nothing to measure by.
void checkShortData(CallCheck& check, int result, const Guarded& out, const int* outLength) {
    if (result != 0) return;
    check.expect(*outLength >= 0 && *outLength <= 255, "outLength " + std::to_string(*outLength));
    // A negative length is taken as 0, because cast to size_t it would become a huge offset. It
    // has already been reported by the line before.
    check.expect(out.untouchedFrom(static_cast<std::size_t>(std::max(*outLength, 0))),
                 "out written past outLength");
}

CallOutcome readEeprom(const CallContext& context) {
    CallCheck check;
    const unsigned char request[] = {0x00, 0x00, 0x20};
    Guarded& bytes = check.input("request", request, sizeof request);
    // 255 is also the largest outLength checkShortData accepts, so an accepted length fits the
    // buffer.
    Guarded& out = check.output("out", 255, Written::OnSuccess);
    int* outLength = check.intOutput("outLength", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = vqQEL412ReadEEPROM(context.handle, bytes.data(), sizeof request, out.data(),
                                          outLength, detail, context.timeoutMs);
    checkShortData(check, result, out, outLength);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// The longest texts the export reads, without their NUL, or texts that end early.
CallOutcome writeTime(const CallContext& context, bool shortTexts) {
    CallCheck check;
    // The length is given explicitly because a string built from the bare literal would stop at
    // the NUL and lose it. The short date is 3 bytes, '2', '0' and NUL; the long one is 9 digits.
    Guarded& date = check.input("dateText", shortTexts ? std::string("20\0", 3) : "202603152");
    Guarded& time = check.input("timeText", shortTexts ? std::string("0\0", 2) : "093005");
    int* detail = detailOutput(check);
    const int result =
        vqQEL412WriteTime(context.handle, date.text(), time.text(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome readTime(const CallContext& context) {
    CallCheck check;
    Guarded& date = check.output("dateText", 12, Written::OnSuccess);
    Guarded& time = check.output("timeText", 7, Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result =
        vqQEL412ReadTime(context.handle, date.text(), time.text(), detail, context.timeoutMs);
    if (result == 0) {
        // The search is bounded by the 12 bytes of the buffer, so a date without a NUL is reported
        // instead of being read past its end. The date may end anywhere within them, whereas for
        // the time only byte 6 is tested.
        check.expect(std::memchr(date.data(), 0, 12) != nullptr, "dateText holds no NUL");
        check.expect(time.data()[6] == 0, "timeText is not 6 characters and a NUL");
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// The size decides the case: 300 bytes or 65771. Both are listed with two set exchanges, so their
// time bound allows for two frames.
CallOutcome writeSram(std::size_t size, const CallContext& context) {
    CallCheck check;
    const std::vector<std::uint8_t> bytes(size, 0x5C);
    Guarded& data = check.input("data", bytes.data(), bytes.size());
    int* detail = detailOutput(check);
    const int result = vqQEL412WriteSRAM(context.handle, 0x100, data.data(), static_cast<int>(size),
                                         detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome remoteOpen(const CallContext& context) {
    CallCheck check;
    int* detail = detailOutput(check);
    const int result = vqQEL412RemoteOpen(context.handle, 0, detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

using TableRead = int(CYNOR_CALL*)(int, int, unsigned char*, int*, int*, unsigned int);

// Serves both table reads, which share a signature and differ in the export and the type passed.
CallOutcome readTable(TableRead read, int type, const CallContext& context) {
    CallCheck check;
    Guarded& data = check.output("data", 265, Written::OnSuccess);
    int* dataLength = check.intOutput("dataLength", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result =
        read(context.handle, type, data.data(), dataLength, detail, context.timeoutMs);
    if (result == 0) {
        check.expect(*dataLength >= 0 && *dataLength <= 265,
                     "dataLength " + std::to_string(*dataLength));
        // The first 4 bytes may be written even when dataLength is smaller. With dataLength 2 the
        // check starts at data[4], with 20 at data[20]. The lower limit also keeps a negative
        // length from turning into a huge offset.
        check.expect(data.untouchedFrom(static_cast<std::size_t>(std::max(*dataLength, 4))),
                     "data written past dataLength");
    }
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

using TableWrite = int(CYNOR_CALL*)(int, int, const unsigned char*, int, int*, unsigned int);

// Takes the size apart from the type, so that one helper covers both a short table and the largest
// one for each of the two write exports.
CallOutcome writeTable(TableWrite write, int type, std::size_t size, const CallContext& context) {
    CallCheck check;
    const std::vector<std::uint8_t> bytes(size, 0x7A);
    Guarded& data = check.input("data", bytes.data(), bytes.size());
    int* detail = detailOutput(check);
    const int result =
        write(context.handle, type, data.data(), static_cast<int>(size), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// Two users whose texts fill their 16-byte fields with no NUL.
std::vector<CYNORUserInputRecord> fullUsers() {
    // The records start zeroed, so bytes not set below go out as 0.
    std::vector<CYNORUserInputRecord> users(2);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Copying exactly 16 bytes leaves the literal's NUL behind. An export that treated Id or
        // Name as a C string would run on into the bytes after the field.
        std::memcpy(users[i].Id, i == 0 ? "ABCDEFGHIJKLMNOP" : "0123456789012345", 16);
        users[i].UserValue[0] = static_cast<unsigned char>(i + 1);
        users[i].UserValue[1] = 0x02;
        std::memcpy(users[i].Name, "QRSTUVWXYZABCDEF", 16);
    }
    return users;
}

// The count of 2 passed below must equal the number of records fullUsers builds, because the input
// buffer ends right after the last of them. The two 16s match the text lengths filled there.
CallOutcome insertUsers(const CallContext& context) {
    CallCheck check;
    const auto users = fullUsers();
    Guarded& records = check.input("users", users.data(), users.size() * sizeof users[0]);
    int* detail = detailOutput(check);
    const int result = vqQEL412InsertMultiUserRecord(
        context.handle, 16, 16, 2, records.as<CYNORUserInputRecord>(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome deleteUser(const CallContext& context) {
    CallCheck check;
    // The 8 passed to the call is the length of this key. It is neither of the Ids fullUsers
    // makes, so the case does not depend on the insert case having run.
    Guarded& key = check.input("data", std::string("USER0001"));
    int* detail = detailOutput(check);
    const int result =
        vqQEL412DeleteUserRecord(context.handle, 8, key.data(), detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

// Uses the same key as deleteUser, and both results, found or not, are judged only by the code set
// and the output checks.
CallOutcome queryUser(const CallContext& context) {
    CallCheck check;
    Guarded& key = check.input("data", std::string("USER0001"));
    Guarded& out = check.output("out", 255, Written::OnSuccess);
    int* outLength = check.intOutput("outLength", Written::OnSuccess);
    int* detail = detailOutput(check);
    const int result = vqQEL412QueryUserRecord(context.handle, 8, key.data(), out.data(), outLength,
                                               detail, context.timeoutMs);
    checkShortData(check, result, out, outLength);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

CallOutcome deleteAllUsers(const CallContext& context) {
    CallCheck check;
    int* detail = detailOutput(check);
    const int result = vqQEL412DeleteAllUserRecord(context.handle, detail, context.timeoutMs);
    checkDetail(check, result, detail);
    return {result, check.finish(result)};
}

}  // namespace

void addGcuCases(std::vector<ExportCase>& cases) {
    const std::set<int> set = gcuSetCodes();
    const TerminalCases add(cases, Family::Gcu);
    using C = const CallContext&;
    const Exchange polling{ExchangeKind::GcuPolling};
    const Exchange twoSets{ExchangeKind::GcuSetOrDump, 0, 2};

    add("vqQEL412Set", {kSet}, set, [](C c) { return rawExchange(Raw::Set, 0, c); });
    add("vqQEL412Set/cap16", {kSet}, set, [](C c) { return rawExchange(Raw::Set, 16, c); });
    add("vqQEL412Set/cap1", {kSet}, set, [](C c) { return rawExchange(Raw::Set, 1, c); });
    add("vqQEL412Set/max65534", {kSet}, set,
        [](C c) { return rawExchange(Raw::Set, 0, c, kLargestSetPayload); });
    add("vqQEL412Dump", {kSet}, set, [](C c) { return rawExchange(Raw::Dump, 0, c); });
    add("vqQEL412Dump/max65535", {kSet}, set,
        [](C c) { return rawExchange(Raw::Dump, 0, c, kLargestDumpPayload); });
    add("vqQEL412PollingCommand", {polling}, gcuPollingCodes(),
        [](C c) { return rawExchange(Raw::Polling, 0, c); });
    add("vqQEL412PollingCommand/cap16", {polling}, gcuPollingCodes(),
        [](C c) { return rawExchange(Raw::Polling, 16, c); });
    add("vqQEL412PollingCommand/cap1", {polling}, gcuPollingCodes(),
        [](C c) { return rawExchange(Raw::Polling, 1, c); });

    add("vqQEL412ReadParameter", {kSet}, set,
        [](C c) { return readBlock(vqQEL412ReadParameter, 10, c); });
    add("vqQEL412WriteParameter", {kSet}, set,
        [](C c) { return sendBytes(vqQEL412WriteParameter, 10, c); });
    add("vqQEL412Initial", {kSet}, set, initial);
    add("vqQEL412GetInfo", {kSet}, set, [](C c) { return readBlock(vqQEL412GetInfo, 16, c); });
    add("vqQEL412SetEEPROM", {kSet}, set, [](C c) { return sendBytes(vqQEL412SetEEPROM, 10, c); });
    add("vqQEL412ReadEEPROM", {kSet}, set, readEeprom);
    add("vqQEL412WriteTime", {kSet}, set, [](C c) { return writeTime(c, false); });
    add("vqQEL412WriteTime/short", {kSet}, set, [](C c) { return writeTime(c, true); });
    add("vqQEL412ReadTime", {kSet}, set, readTime);
    add("vqQEL412SetMifareReader", {kSet}, set,
        [](C c) { return sendBytes(vqQEL412SetMifareReader, 4, c); });
    add("vqQEL412WriteSRAM", {twoSets}, set, [](C c) { return writeSram(300, c); });
    add("vqQEL412WriteSRAM/max65771", {twoSets}, set, [](C c) { return writeSram(65771, c); });
    add("vqQEL412RemoteOpen", {kSet}, set, remoteOpen);
    add("vqQEL412ReadTable", {kSet}, set, [](C c) { return readTable(vqQEL412ReadTable, 3, c); });
    add("vqQEL412ReadTableEx", {kSet}, set,
        [](C c) { return readTable(vqQEL412ReadTableEx, 1, c); });
    add("vqQEL412WriteTable", {twoSets}, set,
        [](C c) { return writeTable(vqQEL412WriteTable, 1, 300, c); });
    add("vqQEL412WriteTable/max65774", {twoSets}, set,
        [](C c) { return writeTable(vqQEL412WriteTable, 1, 65774, c); });
    add("vqQEL412WriteTableEx", {kSet}, set,
        [](C c) { return writeTable(vqQEL412WriteTableEx, 2, 20, c); });
    add("vqQEL412WriteTableEx/max65530", {kSet}, set,
        [](C c) { return writeTable(vqQEL412WriteTableEx, 2, 65530, c); });

    const std::set<int> users = with(set, {1101, 1102});
    add("vqQEL412InsertMultiUserRecord", {kSet}, users, insertUsers);
    add("vqQEL412DeleteUserRecord", {kSet}, set, deleteUser);
    add("vqQEL412QueryUserRecord", {kSet}, set, queryUser);
    add("vqQEL412DeleteAllUserRecord", {kSet}, set, deleteAllUsers);
}

}  // namespace cynor::hostile
