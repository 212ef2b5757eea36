// GCU-addressed commands that take data out of a set or dump reply check that reply as the
// node-addressed engine does: a wrong CRC, stray bytes before the frame or a second frame after
// it give 1006 with the cause and write no output, while a reply in two pieces within the
// exchange's reads still succeeds. The raw set and dump keep handing out the bytes as they came.
// Against the simulated terminal over loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "gcu_dump_fixture.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::gcutest {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kMark = 0xA7;
constexpr std::uint8_t kEcho = sim::GcuTerminal::kEchoCommand;

// A set reply of unit 1 with status 0 carrying data: the short form below 256 bytes, the long
// form (byte 9 = 0, bytes 10-11 the data's size) from there on.
Bytes setReply(const Bytes& data) {
    if (data.size() + 13 < 256) return shortReply(sim::kGcuSet, 0, data);
    const auto size = static_cast<std::uint16_t>(data.size());
    // Bytes 0-6, the status, byte 8, the long-form mark, then the data's size, low byte first.
    Bytes frame{0x19, 0x00, kUnit, 0x00, 0x00, 0x00, sim::kGcuSet, 0x00, 0x00, 0x00};
    frame.push_back(static_cast<std::uint8_t>(size & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(size >> 8));
    frame.insert(frame.end(), data.begin(), data.end());
    return withTrailer(frame);
}

Bytes withWrongCrc(Bytes frame) {
    frame[frame.size() - 3] ^= 0x5A;
    return frame;
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// One export that decodes a set reply: its command byte, the honest reply it is given, and a
// call whose outputs start as kMark bytes and whose result it returns.
struct Decoder {
    const char* name;
    std::uint8_t command;
    std::size_t dataSize;
    std::function<int(int handle, std::vector<std::uint8_t>& out, int* detail)> call;
};

const std::vector<Decoder>& decoders() {
    static const std::vector<Decoder> all = [] {
        using Out = std::vector<std::uint8_t>;
        const unsigned char key[] = {'4', '2'};
        const auto at = [](Out& out, std::size_t offset) { return out.data() + offset; };
        return std::vector<Decoder>{
            {"vqQEL412ReadParameter", 1, 10,
             [=](int h, Out& o, int* d) {
                 return vqQEL412ReadParameter(h, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412GetInfo", 4, 16,
             [=](int h, Out& o, int* d) {
                 return vqQEL412GetInfo(h, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412ReadEEPROM", 14, 32,
             [=](int h, Out& o, int* d) {
                 return vqQEL412ReadEEPROM(h, key, 2, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412ReadTime", 22, 7,
             [=](int h, Out& o, int* d) {
                 return vqQEL412ReadTime(h, reinterpret_cast<char*>(o.data()),
                                         reinterpret_cast<char*>(at(o, 64)), d, kTimeoutMs);
             }},
            {"vqQEL412ReadTable", 10, 160,
             [=](int h, Out& o, int* d) {
                 return vqQEL412ReadTable(h, 1, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412ReadTableEx", 10, 128,
             [=](int h, Out& o, int* d) {
                 return vqQEL412ReadTableEx(h, 2, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412QueryUserRecord", 7, 18,
             [=](int h, Out& o, int* d) {
                 return vqQEL412QueryUserRecord(h, 2, key, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412QueryUserFingerPrinter", 32, 278,
             [=](int h, Out& o, int* d) {
                 auto* first = reinterpret_cast<CYNORFingerprintTemplate*>(o.data());
                 return vqQEL412QueryUserFingerPrinter(h, 2, key, first, first + 1, nullptr, d,
                                                       kTimeoutMs);
             }},
            {"vqQEL412QueryUserFingerPrinter2", 32, 806,
             [=](int h, Out& o, int* d) {
                 auto* first = reinterpret_cast<CYNORFingerprintTemplate2*>(o.data());
                 return vqQEL412QueryUserFingerPrinter2(h, 2, key, first, first + 1, nullptr, d,
                                                        kTimeoutMs);
             }},
            {"vqQEL412QueryMasterFP", 35, 772,
             [=](int h, Out& o, int* d) {
                 auto* first = reinterpret_cast<CYNORFingerprintTemplate2*>(o.data());
                 return vqQEL412QueryMasterFP(h, first, first + 1, d, kTimeoutMs);
             }},
            {"vqQEL412GetFPInfo", 34, 16,
             [=](int h, Out& o, int* d) {
                 return vqQEL412GetFPInfo(h, o.data(), nullptr, d, kTimeoutMs);
             }},
            {"vqQEL412FPCMD", 36, 20,
             [=](int h, Out& o, int* d) {
                 return vqQEL412FPCMD(h, key, 2, o.data(), nullptr, d, kTimeoutMs);
             }},
        };
    }();
    return all;
}

struct Spoiling {
    const char* what;
    std::function<Bytes(const Bytes& honest)> reply;
    const char* cause;
};

class DecodingCommand : public GcuDumps, public testing::WithParamInterface<std::size_t> {};

TEST_P(DecodingCommand, RefusesASpoiledReplyAndTakesOneInPieces) {
    // A late reply to an earlier request, short enough to arrive whole with the one awaited.
    const Bytes late = setReply(Bytes{'L', 'A', 'T', 'E'});
    const Spoiling spoilings[] = {
        {"a wrong CRC", [](const Bytes& r) { return withWrongCrc(r); }, "CRC does not match"},
        {"junk before the frame",
         [](const Bytes& r) {
             return joined(Bytes{0x55, 0x66, 0x77}, r);
         },
         "3 stray bytes stand before the reply frame"},
        {"a late reply before it", [&](const Bytes& r) { return joined(late, r); },
         "hold more than one reply: a frame of 17 bytes"},
        {"a second reply after it", [&](const Bytes& r) { return joined(r, late); },
         "hold more than one reply"},
    };
    const Decoder& d = decoders()[GetParam()];
    const Bytes honest = setReply(counting(d.dataSize, 0x31));
    for (const Spoiling& s : spoilings) {
        SCOPED_TRACE(std::string(d.name) + " with " + s.what);
        scriptReply(d.command, s.reply(honest), sim::kGcuSet);
        std::vector<std::uint8_t> out(2048, kMark);
        int detail = kUntouched;
        EXPECT_EQ(d.call(handle(), out, &detail), CYNOR_E_CRC_OR_STATUS2);
        const std::string cause = CYNORLastErrorText();
        EXPECT_NE(cause.find(s.cause), std::string::npos) << cause;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == kMark; }));
        EXPECT_EQ(detail, kUntouched);
    }
    // The honest reply in two pieces, 100 ms apart: the follow-up read takes the rest.
    Fault once = rawFault(honest);
    once.times = 1;
    sim().addFault({Family::Gcu, d.command, sim::kGcuSet}, piecesFault(2, 100ms, once));
    std::vector<std::uint8_t> out(2048, kMark);
    EXPECT_EQ(d.call(handle(), out, nullptr), CYNOR_OK) << d.name << ": " << CYNORLastErrorText();
}

INSTANTIATE_TEST_SUITE_P(GcuExports, DecodingCommand,
                         testing::Range<std::size_t>(0, decoders().size()),
                         [](const auto& info) { return std::string(decoders()[info.param].name); });

// A status-1 answer behind stray bytes is no answer of the terminal's to this request: 1006,
// and the detail is not taken from it.
TEST_F(GcuDumps, AStatusBehindStrayBytesIsNotTaken) {
    Bytes failing = shortReply(sim::kGcuSet, 1, Bytes{0x34, 0x12});
    scriptReply(4, joined(Bytes{0x01, 0x02}, failing), sim::kGcuSet);
    std::array<std::uint8_t, 16> info{};
    int detail = kUntouched;
    EXPECT_EQ(vqQEL412GetInfo(handle(), info.data(), nullptr, &detail, kTimeoutMs),
              CYNOR_E_CRC_OR_STATUS2);
    EXPECT_EQ(detail, kUntouched);
    // Alone, the same reply is the terminal's status 1 with its detail.
    scriptReply(4, failing, sim::kGcuSet);
    EXPECT_EQ(vqQEL412GetInfo(handle(), info.data(), nullptr, &detail, kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(detail, 0x1234);
}

TEST_F(GcuDumps, TheRawSetAndDumpHandOutTheBytesAsTheyCame) {
    const Bytes spoiled = withWrongCrc(setReply(counting(8, 0x41)));
    scriptReply(kEcho, spoiled, sim::kGcuSet);
    std::array<std::uint8_t, CYNOR_GCU_REPLY_SIZE> reply{};
    int length = 0;
    EXPECT_EQ(vqQEL412Set(handle(), kEcho, nullptr, 0, reply.data(), &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), spoiled);
    replyToDumpExchange(0, spoiled);
    std::array<std::uint8_t, CYNOR_GCU_DUMP_REPLY_SIZE> block{};
    const std::uint8_t start[] = {0x01, 0x03};
    EXPECT_EQ(vqQEL412Dump(handle(), start, 2, block.data(), &length, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + length), spoiled);
}

// A spoiled block cuts the dump short with 1006: the blocks before it stay in the file, the
// spoiled one is not written. A spoiled answer to the start request creates no file.
TEST_F(GcuDumps, ASpoiledBlockCutsTheDumpShort) {
    const Bytes store = counting(60, 0x20);
    terminal().setStore(sim::GcuStore::EventLog, store);
    terminal().setDumpBlockSize(20);
    const std::string path = folder_.file("events.bin");
    Fault spoiled = wrongCrcFault();
    spoiled.times = 1;
    faultDumpExchange(2, spoiled);  // the second block request
    EXPECT_EQ(dump(&vqQEL412DumpEventLog, path), CYNOR_E_CRC_OR_STATUS2);
    const std::string cause = CYNORLastErrorText();
    EXPECT_NE(cause.find("cut short after 20 bytes: the reply's CRC does not match"),
              std::string::npos)
        << cause;
    EXPECT_EQ(readBytes(path), slice(store, 0, 20));

    sim().clearFaults();
    faultDumpExchange(0, spoiled);
    const std::string none = folder_.file("none.bin");
    EXPECT_EQ(dump(&vqQEL412DumpEventLog, none), CYNOR_E_CRC_OR_STATUS2);
    EXPECT_NE(std::string(CYNORLastErrorText()).find("CRC does not match"), std::string::npos);
    EXPECT_FALSE(fileExists(none));
}

}  // namespace
}  // namespace cynor::gcutest
