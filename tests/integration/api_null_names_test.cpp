// Every NULL refusal names the argument as the header names it ("`reply` is NULL"), and comes
// before the handle is looked at: the calls name a channel that was never opened, so a check
// made after the lookup would answer 1004 instead.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cynor.h"

namespace {

constexpr int kNoChannel = 1279;
constexpr unsigned kTimeoutMs = 10;

struct Case {
    const char* argument;  // the name the text must give
    std::function<int()> call;
};

void expectNamed(const char* exportName, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(exportName) + ": " + c.argument);
        EXPECT_EQ(c.call(), CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_EQ(CYNORLastErrorText(), "`" + std::string(c.argument) + "` is NULL");
    }
}

// Buffers of the documented sizes, so that only the NULL argument of each case is refused.
struct Buffers {
    std::array<unsigned char, CYNOR_GCU_REPLY_SIZE> bytes{};
    std::array<char, CYNOR_GCU_DATE_TEXT_SIZE> date{};
    std::array<char, CYNOR_TIME_TEXT_SIZE> time{};
    std::array<CYNORTextLogRecord, CYNOR_LOG_POLL_RECORDS_SIZE> logs{};
    std::array<CYNOREventRecord, CYNOR_EVENT_RECORDS_SIZE> events{};
    CYNORUserInputRecord user{};
    CYNORFingerprintUserRecord fingerprintUser{};
    CYNORFingerprintTemplate first{};
    CYNORFingerprintTemplate2 second{};
    int length = 0;
    int handle = 0;
    unsigned char* out() { return bytes.data(); }
};

TEST(NullArguments, ChannelAndTransactionExportsNameTheArgument) {
    Buffers b;
    auto* out = b.out();
    expectNamed(
        "opens",
        {
            {"handle", [&] { return CYNOROpenChannel(nullptr, "127.0.0.1", 1); }},
            {"address", [&] { return vqOpenChannelEX2(&b.handle, nullptr, 1, 1, nullptr, 0, 10); }},
        });
    expectNamed("raw",
                {
                    {"buffer", [&] { return CYNORReadData(kNoChannel, nullptr, &b.length, 10); }},
                    {"length", [&] { return qelReadData(kNoChannel, out, nullptr, 10); }},
                    {"buffer", [&] { return CYNORWriteData(kNoChannel, nullptr, 3, nullptr, 0); }},
                    {"value", [&] { return CYNORGetChannelOption(kNoChannel, 1, nullptr); }},
                });
    expectNamed("node transactions",
                {
                    {"reply",
                     [&] {
                         return qelHWReadCommand(kNoChannel, 1, 1, nullptr, 0, nullptr, &b.length,
                                                 kTimeoutMs);
                     }},
                    {"replyLength",
                     [&] { return qelPollingCommand(kNoChannel, 1, 1, out, nullptr, kTimeoutMs); }},
                    {"data",
                     [&] {
                         return qelHWWriteCommand(kNoChannel, 1, 1, nullptr, 3, out, &b.length,
                                                  kTimeoutMs);
                     }},
                    {"out",
                     [&] {
                         return qelHWReadCommandEX(kNoChannel, 1, 1, nullptr, 0, nullptr, &b.length,
                                                   kTimeoutMs);
                     }},
                });
    expectNamed(
        "GCU transactions",
        {
            {"payload",
             [&] {
                 return vqQEL412Set(kNoChannel, 1, nullptr, 3, out, &b.length, nullptr, kTimeoutMs);
             }},
            {"replyLength",
             [&] {
                 return vqQEL412PollingCommand(kNoChannel, 1, out, nullptr, nullptr, kTimeoutMs);
             }},
            {"reply",
             [&] {
                 return vqQEL412Dump(kNoChannel, nullptr, 0, nullptr, nullptr, nullptr, kTimeoutMs);
             }},
        });
}

TEST(NullArguments, NodeCommandsNameTheArgument) {
    Buffers b;
    auto* out = b.out();
    std::array<unsigned char, CYNOR_LOG_CARRY_SIZE> carry{};
    expectNamed(
        "node commands",
        {
            {"dateText", [&] { return qelGetDateTime(kNoChannel, 1, nullptr, b.time.data(), 10); }},
            {"timeText", [&] { return qelSetDateTime(kNoChannel, 1, "202401011", nullptr, 10); }},
            {"out", [&] { return qelGetMemoryData(kNoChannel, 1, nullptr, nullptr, 0, 1, 10); }},
            {"data", [&] { return qelSetMemoryData(kNoChannel, 1, nullptr, 0, 4, 10); }},
            {"version", [&] { return qelGetVersion(kNoChannel, 1, nullptr, 0); }},
            {"card", [&] { return qelAddCard(kNoChannel, 1, nullptr, 4, 10); }},
            {"digits", [&] { return qelDelZCard(kNoChannel, 1, nullptr, 4, 10); }},
            {"out", [&] { return qelGetCardData(kNoChannel, 1, nullptr, nullptr, 0, 0, 10); }},
            {"out", [&] { return qelGetLogData(kNoChannel, 1, nullptr, nullptr, 0, 0, 10); }},
            {"records", [&] { return qelPollingCompress(kNoChannel, 1, 1, nullptr, nullptr, 10); }},
            {"records", [&] { return qelGetLogRecord(kNoChannel, 1, 0, nullptr, nullptr, 1, 10); }},
            {"carryOut",
             [&] {
                 return qelGetLogRecordCall(kNoChannel, 1, 0, b.logs.data(), nullptr, 1, nullptr, 0,
                                            nullptr, nullptr, 10);
             }},
            {"carryIn",
             [&] {
                 return qelGetLogRecordCall(kNoChannel, 1, 0, b.logs.data(), nullptr, 1, nullptr, 3,
                                            carry.data(), nullptr, 10);
             }},
        });
    (void)out;
}

TEST(NullArguments, GcuCommandsNameTheArgument) {
    Buffers b;
    auto* out = b.out();
    expectNamed(
        "configuration",
        {
            {"parameterBlock",
             [&] { return vqQEL412ReadParameter(kNoChannel, nullptr, nullptr, nullptr, 10); }},
            {"info", [&] { return vqQEL412GetInfo(kNoChannel, nullptr, nullptr, nullptr, 10); }},
            {"data", [&] { return vqQEL412SetEEPROM(kNoChannel, nullptr, 2, nullptr, 10); }},
            {"request",
             [&] { return vqQEL412ReadEEPROM(kNoChannel, nullptr, 2, out, nullptr, nullptr, 10); }},
            {"out",
             [&] {
                 return vqQEL412ReadEEPROM(kNoChannel, nullptr, 0, nullptr, nullptr, nullptr, 10);
             }},
            {"dateText",
             [&] { return vqQEL412WriteTime(kNoChannel, nullptr, "093005", nullptr, 10); }},
            {"timeText",
             [&] { return vqQEL412ReadTime(kNoChannel, b.date.data(), nullptr, nullptr, 10); }},
            {"data", [&] { return vqQEL412WriteSRAM(kNoChannel, 0, nullptr, 2, nullptr, 10); }},
        });
    expectNamed(
        "tables and users",
        {
            {"data",
             [&] { return vqQEL412ReadTableEx(kNoChannel, 1, nullptr, nullptr, nullptr, 10); }},
            {"data", [&] { return vqQEL412WriteTable(kNoChannel, 1, nullptr, 2, nullptr, 10); }},
            {"users",
             [&] {
                 return vqQEL412InsertMultiUserRecord(kNoChannel, 8, 8, 1, nullptr, nullptr, 10);
             }},
            {"data", [&] { return vqQEL412DeleteUserRecord(kNoChannel, 2, nullptr, nullptr, 10); }},
            {"out",
             [&] {
                 return vqQEL412QueryUserRecord(kNoChannel, 0, nullptr, nullptr, nullptr, nullptr,
                                                10);
             }},
            {"records",
             [&] { return vqQEL437PollingData(kNoChannel, 1, nullptr, nullptr, nullptr, 10); }},
        });
}

TEST(NullArguments, FingerprintAndFileExportsNameTheArgument) {
    Buffers b;
    auto* out = b.out();
    const unsigned char key[] = {'1'};
    expectNamed(
        "fingerprints",
        {
            {"records",
             [&] {
                 return vqQEL412InsertMultiUserFingerPrinter527(kNoChannel, 8, 8, 1, nullptr,
                                                                nullptr, 10);
             }},
            {"key",
             [&] {
                 return vqQEL412QueryUserFingerPrinter(kNoChannel, 1, nullptr, &b.first, &b.first,
                                                       nullptr, nullptr, 10);
             }},
            {"firstTemplate",
             [&] {
                 return vqQEL412QueryUserFingerPrinter2(kNoChannel, 1, key, nullptr, &b.second,
                                                        nullptr, nullptr, 10);
             }},
            {"secondTemplate",
             [&] { return vqQEL412QueryMasterFP(kNoChannel, &b.second, nullptr, nullptr, 10); }},
            {"firstTemplate",
             [&] { return vqQEL412UpdateMasterFP(kNoChannel, nullptr, &b.second, nullptr, 10); }},
            {"info", [&] { return vqQEL412GetFPInfo(kNoChannel, nullptr, nullptr, nullptr, 10); }},
            {"commandBytes",
             [&] { return vqQEL412FPCMD(kNoChannel, nullptr, 2, out, nullptr, nullptr, 10); }},
            {"replyData",
             [&] { return vqQEL412FPCMD(kNoChannel, key, 1, nullptr, nullptr, nullptr, 10); }},
        });
    expectNamed(
        "files",
        {
            {"fileName", [&] { return vqQEL412DumpEventLog(kNoChannel, nullptr, nullptr, 10); }},
            {"binFileName",
             [&] { return vqQEL412BinToTxt(kNoChannel, nullptr, "t.txt", nullptr, 10); }},
            {"textFileName",
             [&] { return vqQEL412BinToTxt2(kNoChannel, "b.bin", nullptr, nullptr, 10); }},
            {"textFileName", [&] { return CYNORBinToText("b.bin", nullptr, 8, 0); }},
        });
}

}  // namespace
