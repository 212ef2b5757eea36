// Replies whose count field lies: a count beyond the data that arrived is cut to the data the
// frame carries and stays within the documented size of the output; a count below it reports
// no more than arrived.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cynor.h"
#include "hostile_terminal.h"
#include "support/session.h"

namespace cynor::test {
namespace {

using sim::HostileTerminal;
using sim::Hostility;
// A reading export and the number of data bytes it reports.
struct CountedRead {
    const char* name;
    sim::Family family;
    int documentedMost;
    int (*read)(int handle, int& outLength);
};

int readCommandEx(int handle, int& outLength) {
    std::vector<unsigned char> out(254);
    return qelHWReadCommandEX(handle, 1, 1, nullptr, 0, out.data(), &outLength, 30);
}

int memoryData(int handle, int& outLength) {
    std::vector<unsigned char> out(254);
    return qelGetMemoryData(handle, 1, out.data(), &outLength, 0, 16, 30);
}

int readEeprom(int handle, int& outLength) {
    std::vector<unsigned char> out(255);
    const unsigned char request[] = {0x00, 0x00, 0x20};
    return vqQEL412ReadEEPROM(handle, request, 3, out.data(), &outLength, nullptr, 30);
}

int moduleCommand(int handle, int& outLength) {
    std::vector<unsigned char> out(255);
    const unsigned char command[] = {0x01, 0x02, 0x03, 0x04};
    return vqQEL412FPCMD(handle, command, 4, out.data(), &outLength, nullptr, 30);
}

int tableRead(int handle, int& outLength) {
    std::vector<unsigned char> out(265);
    return vqQEL412ReadTable(handle, 1, out.data(), &outLength, nullptr, 30);
}

const CountedRead kCountedReads[] = {
    {"qelHWReadCommandEX", sim::Family::Node, 254, readCommandEx},
    {"qelGetMemoryData", sim::Family::Node, 254, memoryData},
    {"vqQEL412ReadEEPROM", sim::Family::Gcu, 255, readEeprom},
    {"vqQEL412FPCMD", sim::Family::Gcu, 255, moduleCommand},
    {"vqQEL412ReadTable", sim::Family::Gcu, 265, tableRead},
};

// The data bytes the export reports against a terminal of the behaviour.
std::pair<int, int> countedRead(const CountedRead& read, Hostility hostility) {
    sim::HostileOptions options;
    options.pollingFamily = read.family;
    HostileTerminal terminal(hostility, options);
    int handle = 0;
    if (CYNOROpenChannel(&handle, "127.0.0.1", terminal.listenTcp()) != 0) return {-1, -1};
    test::applyTestPacing(handle);
    int outLength = -1;
    const int result = read.read(handle, outLength);
    CYNORCloseChannel(handle);
    return {result, outLength};
}

// A count that claims more than arrived is refused with 1010 or reported within the documented
// size of the output.
TEST(CountLies, AClaimBeyondTheDataStaysWithinTheOutput) {
    for (const CountedRead& read : kCountedReads) {
        const auto [result, outLength] = countedRead(read, Hostility::CountTooBig);
        if (result == CYNOR_E_REPLY_DATA_SHORT) continue;
        EXPECT_EQ(result, 0) << read.name;
        EXPECT_GE(outLength, 0) << read.name;
        EXPECT_LE(outLength, read.documentedMost) << read.name;
    }
}

// A count that claims more than arrived is cut to the data that arrived (or gives 1010).
TEST(CountLies, AClaimBeyondTheDataIsCutToWhatArrived) {
    for (const CountedRead& read : kCountedReads) {
        const auto [honestResult, arrived] = countedRead(read, Hostility::Honest);
        ASSERT_EQ(honestResult, 0) << read.name;
        const auto [result, outLength] = countedRead(read, Hostility::CountTooBig);
        if (result == CYNOR_E_REPLY_DATA_SHORT) continue;
        EXPECT_EQ(result, 0) << read.name;
        EXPECT_LE(outLength, arrived) << read.name << " reports bytes that never arrived";
    }
}

// A count below the data reports the count.
TEST(CountLies, AClaimBelowTheDataReportsNoMoreThanArrived) {
    for (const CountedRead& read : kCountedReads) {
        const auto [honestResult, arrived] = countedRead(read, Hostility::Honest);
        ASSERT_EQ(honestResult, 0) << read.name;
        const auto [result, outLength] = countedRead(read, Hostility::CountTooSmall);
        if (result == CYNOR_E_REPLY_DATA_SHORT) continue;
        EXPECT_EQ(result, 0) << read.name;
        EXPECT_LE(outLength, arrived) << read.name;
    }
}

}  // namespace
}  // namespace cynor::test
