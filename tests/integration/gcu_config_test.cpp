// Configuration commands against the simulated terminal: clock texts, parameter and
// information blocks, initialisation, the door, EEPROM and the card-reader setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "cynor.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::Request;

// Fills output buffers before a call; a byte that still holds it afterwards was not written. Zero
// would not do, since some outputs are padded with zeros.
constexpr std::uint8_t kSentinel = 0xEE;

using GcuConfig = GcuExports;

// Two digits go into each byte, and the leading 20 of the year is not sent: "2026" travels as
// 0x26. The ninth digit of the date has a byte to itself, 0x02 in the first case; a date of eight
// digits sends 0x00 there.
TEST_F(GcuConfig, WriteTimeSendsBcdBytes) {
    struct Case {
        const char* date;
        const char* time;
        Bytes payload;
    };
    const Case cases[] = {
        {"202603152", "093005", {0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}},
        {"20260315", "093005", {0x26, 0x03, 0x15, 0x00, 0x09, 0x30, 0x05}},
    };
    for (const Case& c : cases) {
        // Drops the request of the previous case, because onlyRequest below is about a single one.
        sim().clearReceived();
        ASSERT_EQ(vqQEL412WriteTime(handle(), c.date, c.time, nullptr, kTimeoutMs), CYNOR_OK);
        const Request request = onlyRequest();
        EXPECT_EQ(request.command, 21);
        EXPECT_EQ(request.payload, c.payload) << c.date;
    }
    // The terminal keeps the clock written last, so it is compared with the second case, whose
    // fourth byte is 0.
    const auto clock = terminal().clock();
    EXPECT_EQ(Bytes(clock.begin(), clock.end()), cases[1].payload);
}

// How clock bytes become texts is the unit table's (clock_text_test); over the wire goes one
// clock of it.
TEST_F(GcuConfig, ReadTimeFormatsTheClock) {
    // The bytes 26 03 15 02 become "20", "260315", "2" and a closing space: ten characters and a
    // NUL. The three time bytes become six digits and a NUL.
    terminal().setClock({0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05});
    std::array<char, 16> date;
    std::array<char, 8> time;
    date.fill('#');
    time.fill('#');
    ASSERT_EQ(vqQEL412ReadTime(handle(), date.data(), time.data(), nullptr, kTimeoutMs), CYNOR_OK);
    const std::string expectedDate = "202603152 ";
    EXPECT_EQ(std::string(date.data()), expectedDate);
    EXPECT_EQ(std::string(time.data()), "093005");
    // Nothing is written after the NUL.
    EXPECT_EQ(date[expectedDate.size() + 1], '#');
    EXPECT_EQ(time[7], '#');
    EXPECT_EQ(onlyRequest().command, 22);
    EXPECT_TRUE(onlyRequest().payload.empty());
}

// Bytes 10-12 of the 13-byte reply are its CRC and end byte, not clock data: every clock byte
// reads as zero.
TEST_F(GcuConfig, ReadTimeOfAReplyWithoutDataShowsZeros) {
    // The reply is well formed and has status 0, so the call succeeds. Missing clock bytes count
    // as zero, while the 20 and the closing space are still added, which gives "200000000 ".
    scriptReply(22, shortReply(sim::kGcuSet, 0, 0, {}));
    char date[12] = {};
    char time[7] = {};
    ASSERT_EQ(vqQEL412ReadTime(handle(), date, time, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_STREQ(date, "200000000 ");
    EXPECT_STREQ(time, "000000");
}

// The argument is an int but one byte is sent: 0x1FF loses its upper bit and arrives as 0xFF,
// without an error.
TEST_F(GcuConfig, InitialSendsTheLowByte) {
    ASSERT_EQ(vqQEL412Initial(handle(), 0x1FF, nullptr, kTimeoutMs), CYNOR_OK);
    const Request request = onlyRequest();
    EXPECT_EQ(request.command, 3);
    EXPECT_EQ(request.payload, Bytes{0xFF});
    EXPECT_EQ(terminal().initialValue(), std::optional<std::uint8_t>{0xFF});
}

// The two values are far apart, yet both calls must send one zero byte and open the door; the
// argument is accepted without a range check.
TEST_F(GcuConfig, RemoteOpenIgnoresItsSecondArgument) {
    ASSERT_EQ(vqQEL412RemoteOpen(handle(), 0, nullptr, kTimeoutMs), CYNOR_OK);
    ASSERT_EQ(vqQEL412RemoteOpen(handle(), 0x7FFFFFFF, nullptr, kTimeoutMs), CYNOR_OK);
    const auto all = requests();
    ASSERT_EQ(all.size(), 2u);
    for (const Request& request : all) {
        EXPECT_EQ(request.command, 37);
        EXPECT_EQ(request.payload, Bytes{0x00});
    }
    // Apart from the sequence byte and the CRC, the two frames are the same.
    const Bytes& first = all[0].raw;
    const Bytes& second = all[1].raw;
    // Equal sizes are required first, since the loop uses one index for both frames.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Index 1 is the sequence byte, and the two CRC bytes stand just before the end byte, at
        // size - 3 and size - 2. The end byte itself is still compared.
        const bool free = i == 1 || i + 3 == first.size() || i + 2 == first.size();
        if (!free) {
            EXPECT_EQ(first[i], second[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(terminal().remoteOpenings(), 2);
}

TEST_F(GcuConfig, ParameterAndInfoCopyTheirWholeBlockWhateverByte9Says) {
    // Byte 9 says 4, the reply carries 10 bytes: all 10 are copied.
    const Bytes parameters = counting(10, 0x40);
    // The third argument is what byte 9 says and the fourth is the data really carried, so the two
    // can disagree. The count returned is 4 although 10 bytes were copied: it does not tell how
    // much of the block was filled.
    scriptReply(1, shortReply(sim::kGcuSet, 0, 4, parameters));
    std::array<std::uint8_t, 11> block;
    block.fill(kSentinel);
    int count = -1;
    ASSERT_EQ(vqQEL412ReadParameter(handle(), block.data(), &count, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 10), parameters);
    EXPECT_EQ(block[10], kSentinel);
    EXPECT_EQ(count, 4);

    // Byte 9 says 3 and only 3 follow: the block holds those 3 and zeros, never the CRC or the
    // end byte after them.
    const Bytes reply = shortReply(sim::kGcuSet, 0, 3, {0xA1, 0xA2, 0xA3});
    scriptReply(4, reply);
    std::array<std::uint8_t, 17> info;
    info.fill(kSentinel);
    ASSERT_EQ(vqQEL412GetInfo(handle(), info.data(), &count, nullptr, kTimeoutMs), CYNOR_OK);
    // Ten bytes before the data, 3 of data and 3 for CRC and end byte make 16. Copying 16 bytes
    // from offset 10 would take in the CRC and run past the reply, so the remainder of the block
    // must come from zeros.
    ASSERT_EQ(reply.size(), 16u);
    Bytes expected(16, 0x00);
    std::copy(reply.begin() + 10, reply.begin() + 13, expected.begin());
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 16), expected);
    EXPECT_EQ(info[16], kSentinel);
    EXPECT_EQ(count, 3);

    // Byte 9 says 200, 2 follow: the count is cut at the 2.
    scriptReply(4, shortReply(sim::kGcuSet, 0, 200, {0xB1, 0xB2}));
    // Filled anew so that bytes left by the previous call cannot pass for output of this one.
    info.fill(kSentinel);
    ASSERT_EQ(vqQEL412GetInfo(handle(), info.data(), &count, nullptr, kTimeoutMs), CYNOR_OK);
    expected.assign(16, 0x00);
    expected[0] = 0xB1;
    expected[1] = 0xB2;
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 16), expected);
    // The count is the smaller of what byte 9 says and what the reply carries: 200 and 2 give 2.
    // In the first part byte 9 was the smaller, so its 4 stood.
    EXPECT_EQ(count, 2);
}

// Each call adds a request, so back() is the newest one: command 2 after the write, command 1
// after the read.
TEST_F(GcuConfig, WriteParameterThenReadItBack) {
    const Bytes written = counting(10, 0x70);
    ASSERT_EQ(vqQEL412WriteParameter(handle(), written.data(), 10, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(requests().back().command, 2);
    EXPECT_EQ(requests().back().payload, written);
    std::array<std::uint8_t, 10> block{};
    int count = 0;
    ASSERT_EQ(vqQEL412ReadParameter(handle(), block.data(), &count, nullptr, kTimeoutMs), CYNOR_OK);
    EXPECT_EQ(Bytes(block.begin(), block.end()), written);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(requests().back().command, 1);
    EXPECT_TRUE(requests().back().payload.empty());
}

// Status 1: the result is 1001, errorDetail is set and no output is written.
TEST_F(GcuConfig, StatusOneLeavesOutputsUnwritten) {
    struct Case {
        const char* name;
        std::uint8_t command;
        // A plain function pointer, so the lambdas below may not capture anything; handle and
        // outputs come in as parameters.
        int (*call)(int handle, std::uint8_t* out, int* count, int* detail);
    };
    const Case cases[] = {
        {"parameter", 1,
         [](int h, std::uint8_t* out, int* count, int* detail) {
             return vqQEL412ReadParameter(h, out, count, detail, kTimeoutMs);
         }},
        {"info", 4,
         [](int h, std::uint8_t* out, int* count, int* detail) {
             return vqQEL412GetInfo(h, out, count, detail, kTimeoutMs);
         }},
        {"eeprom", 14,
         [](int h, std::uint8_t* out, int* count, int* detail) {
             const std::uint8_t request[] = {0x00, 0x00, 0x10};
             return vqQEL412ReadEEPROM(h, request, 3, out, count, detail, kTimeoutMs);
         }},
        {"time", 22,
         [](int h, std::uint8_t* out, int*, int* detail) {
             auto* text = reinterpret_cast<char*>(out);
             // One buffer takes both texts: the date has the first 12 bytes, enough for its 11
             // with the NUL, and the time follows. The check of the whole buffer thus covers both.
             return vqQEL412ReadTime(h, text, text + 12, detail, kTimeoutMs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is tied to the command of the case, so it meets the request that this call
        // sends.
        failNextWithDetail(c.command, 0x1234);
        std::array<std::uint8_t, 255> out;
        out.fill(kSentinel);
        // An impossible count, so that a zero or a length written on failure would be noticed. The
        // time case has no count and leaves it alone by nature.
        int count = -7;
        int detail = 0;
        EXPECT_EQ(c.call(handle(), out.data(), &count, &detail), CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_EQ(detail, 0x1234);
        EXPECT_EQ(count, -7);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == kSentinel; }));
    }
}

TEST_F(GcuConfig, EepromWriteOf600BytesAndReadBack) {
    // EEPROM write: address, then the bytes to store.
    Bytes request{0x00, 0x10};
    const Bytes stored = counting(600, 0x11);
    request.insert(request.end(), stored.begin(), stored.end());
    ASSERT_EQ(vqQEL412SetEEPROM(handle(), request.data(), static_cast<int>(request.size()), nullptr,
                                kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(requests().back().command, 13);
    EXPECT_EQ(requests().back().payload, request);
    EXPECT_EQ(terminal().eeprom(0x1000, 600), stored);

    // EEPROM read: address, count.
    const std::uint8_t read[] = {0x08, 0x10, 200};
    std::array<std::uint8_t, 255> out{};
    int outLength = 0;
    ASSERT_EQ(vqQEL412ReadEEPROM(handle(), read, 3, out.data(), &outLength, nullptr, kTimeoutMs),
              CYNOR_OK);
    EXPECT_EQ(requests().back().command, 14);
    // ASSERT, because the comparison after it relies on 200 bytes having been delivered.
    ASSERT_EQ(outLength, 200);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 200),
              Bytes(stored.begin() + 8, stored.begin() + 208));
}

TEST_F(GcuConfig, CardReaderSettingOf700Bytes) {
    const Bytes setting = counting(700, 0x33);
    ASSERT_EQ(vqQEL412SetMifareReader(handle(), setting.data(), 700, nullptr, kTimeoutMs),
              CYNOR_OK);
    // The single request shows that 700 bytes go out in one frame and are not split over several.
    EXPECT_EQ(onlyRequest().command, 30);
    EXPECT_EQ(terminal().cardReaderSetting(), setting);
}

}  // namespace
}  // namespace cynor::test
