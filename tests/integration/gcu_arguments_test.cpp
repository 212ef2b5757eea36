// Arguments the GCU-addressed commands refuse before anything is sent.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "cynor.h"
#include "support/bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using GcuArguments = GcuExports;

// Each row spoils one argument and leaves the others plausible, so the code returned can be traced
// to that argument. A length below zero gives 1009 and a NULL pointer gives 1001. The detail
// pointer is NULL in every row and is not the cause: NullCountsAndDetailsAreNotWritten passes one
// and succeeds.
TEST_F(GcuArguments, BadLengthsAndPointersAreRefusedBeforeSending) {
    // One buffer serves as input, output and, through text, as characters; sharing it does no harm
    // because a refused call has no data to exchange.
    std::array<std::uint8_t, 300> buffer{};
    std::uint8_t* b = buffer.data();
    char* text = reinterpret_cast<char*>(b);
    int n = 0;
    const int h = handle();
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    // The lambdas capture h, b, text and n by reference, so the table must be run inside this
    // function, while those locals still exist.
    const Case cases[] = {
        // Negative lengths.
        {"WriteParameter", [&] { return vqQEL412WriteParameter(h, b, -1, nullptr, 100); }, 1009},
        {"SetEEPROM", [&] { return vqQEL412SetEEPROM(h, b, -5, nullptr, 100); }, 1009},
        {"ReadEEPROM", [&] { return vqQEL412ReadEEPROM(h, b, -1, b, &n, nullptr, 100); }, 1009},
        {"SetMifareReader", [&] { return vqQEL412SetMifareReader(h, b, -1, nullptr, 100); }, 1009},
        {"WriteSRAM", [&] { return vqQEL412WriteSRAM(h, 0, b, -1, nullptr, 100); }, 1009},
        {"WriteTable", [&] { return vqQEL412WriteTable(h, 1, b, -1, nullptr, 100); }, 1009},
        {"WriteTableEx", [&] { return vqQEL412WriteTableEx(h, 1, b, -1, nullptr, 100); }, 1009},
        {"DeleteUser", [&] { return vqQEL412DeleteUserRecord(h, -1, b, nullptr, 100); }, 1009},
        {"QueryUser", [&] { return vqQEL412QueryUserRecord(h, -1, b, b, &n, nullptr, 100); }, 1009},
        // NULL inputs with a positive length.
        {"WriteParameter NULL", [&] { return vqQEL412WriteParameter(h, nullptr, 1, nullptr, 100); },
         1001},
        {"SetEEPROM NULL", [&] { return vqQEL412SetEEPROM(h, nullptr, 3, nullptr, 100); }, 1001},
        {"WriteSRAM NULL", [&] { return vqQEL412WriteSRAM(h, 0, nullptr, 300, nullptr, 100); },
         1001},
        {"WriteTable NULL", [&] { return vqQEL412WriteTable(h, 1, nullptr, 2, nullptr, 100); },
         1001},
        {"DeleteUser NULL", [&] { return vqQEL412DeleteUserRecord(h, 2, nullptr, nullptr, 100); },
         1001},
        {"WriteTime NULL", [&] { return vqQEL412WriteTime(h, nullptr, "000000", nullptr, 100); },
         1001},
        // NULL outputs.
        {"ReadParameter out", [&] { return vqQEL412ReadParameter(h, nullptr, &n, nullptr, 100); },
         1001},
        {"GetInfo out", [&] { return vqQEL412GetInfo(h, nullptr, &n, nullptr, 100); }, 1001},
        {"ReadEEPROM out", [&] { return vqQEL412ReadEEPROM(h, b, 3, nullptr, &n, nullptr, 100); },
         1001},
        {"ReadTime out", [&] { return vqQEL412ReadTime(h, text, nullptr, nullptr, 100); }, 1001},
        {"ReadTable out", [&] { return vqQEL412ReadTable(h, 1, nullptr, &n, nullptr, 100); }, 1001},
        {"QueryUser out",
         [&] { return vqQEL412QueryUserRecord(h, 2, b, nullptr, &n, nullptr, 100); }, 1001},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's name tells
    // which one it was.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    // Checked once after the loop: a single request sent by any row would show here, even if that
    // row returned the right code.
    EXPECT_TRUE(requests().empty());
}

// Here pointers and signs are valid and only the size is wrong, yet the code is the 1009 of a
// negative length.
TEST_F(GcuArguments, PayloadsBeyondOneExchangeAreRefusedWith1009) {
    // The buffer is longer than the other two lengths, 65531 and 244 + 65531 = 65775, so each
    // pointer really covers the length passed with it.
    const Bytes big(70000, 0x01);
    EXPECT_EQ(vqQEL412SetEEPROM(handle(), big.data(), 70000, nullptr, 100), 1009);
    EXPECT_EQ(vqQEL412WriteTableEx(handle(), 1, big.data(), 65531, nullptr, 100), 1009);
    EXPECT_EQ(vqQEL412WriteTable(handle(), 1, big.data(), 244 + 65531, nullptr, 100), 1009);
    EXPECT_TRUE(requests().empty());
}

// Count and detail are optional outputs: with both NULL the call still succeeds and fills all 16
// bytes of the block.
TEST_F(GcuArguments, NullCountsAndDetailsAreNotWritten) {
    std::array<std::uint8_t, 16> info{};
    ASSERT_EQ(vqQEL412GetInfo(handle(), info.data(), nullptr, nullptr, kTimeoutMs), CYNOR_OK);
    const auto expected = terminal().infoBlock();
    EXPECT_EQ(info, expected);
}

}  // namespace
}  // namespace cynor::test
