// A serial channel through the DLL: a Wine COM port linked to the simulator's
// pseudo-terminal, opened as "COMn": handles, port names, and reads with no byte. The
// transactions it shares with TCP are in transports_test.cpp.
//
// Wine's serial emulation differs from Windows in two measured points, expected here as Wine
// behaves: a second open of an open COM port succeeds (Windows refuses it, 1201), and a read
// that times out with no byte makes GetOverlappedResult fail (1002 at once) where Windows
// reports 0 bytes (2225 after the three retries).
#include <string>

#include "support/exchanges.h"

namespace cynor::wintest {
namespace {

class SerialChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        port_ = simulatorComPort();
        ASSERT_FALSE(port_.empty()) << "CYNOR_SIM_COM is not set";
    }
    const std::string& port() const { return port_; }

private:
    std::string port_;
};

// Runs first in this program: the first serial handle after load is 1.
TEST_F(SerialChannel, OpensAsComNAsHandleOneAndClosesOnce) {
    auto open = CYNOR_FN(qelOpenChannel);
    auto close = CYNOR_FN(qelCloseChannel);
    int handle = 0;
    const std::uint64_t start = nowMs();
    ASSERT_EQ(open(&handle, port().c_str(), kComBaudRate), CYNOR_OK);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 100u) << "a serial open pauses 100 ms";
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(CYNOR_FN(qelClearBuffer)(handle), CYNOR_OK);

    EXPECT_EQ(close(handle), CYNOR_OK);
    EXPECT_EQ(close(handle), CYNOR_E_BAD_HANDLE);
}

TEST_F(SerialChannel, PortNames) {
    auto open = CYNOR_FN(CYNOROpenChannel);
    int handle = -1;
    EXPECT_EQ(open(&handle, "COM", kComBaudRate), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(open(&handle, "COMX", kComBaudRate), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(open(&handle, "COM199", kComBaudRate), CYNOR_E_OPEN_FAILED) << "no such port";
    EXPECT_EQ(handle, -1);
}

TEST_F(SerialChannel, LowerCaseNameOpensTheSamePort) {
    auto open = CYNOR_FN(CYNOROpenChannel);
    auto close = CYNOR_FN(CYNORCloseChannel);
    std::string lower = port();
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    int handle = -1;
    ASSERT_EQ(open(&handle, lower.c_str(), kComBaudRate), CYNOR_OK);
    int second = -1;
    const int again = open(&second, port().c_str(), kComBaudRate);
    if (runningUnderWine()) {
        EXPECT_EQ(again, CYNOR_OK) << "Wine opens a COM port twice";
        close(second);
    } else {
        EXPECT_EQ(again, CYNOR_E_OPEN_FAILED);
    }
    EXPECT_EQ(close(handle), CYNOR_OK);
}

TEST_F(SerialChannel, ReadsWithNoByte) {
    auto open = CYNOR_FN(CYNOROpenChannel);
    auto close = CYNOR_FN(CYNORCloseChannel);
    auto readQel = CYNOR_FN(qelReadData);
    int handle = -1;
    ASSERT_EQ(open(&handle, port().c_str(), kComBaudRate), CYNOR_OK);
    unsigned char buffer[300] = {};

    // The wait ends before the port's own 1050 ms read time-out.
    int length = 1;
    std::uint64_t start = nowMs();
    EXPECT_EQ(readQel(handle, buffer, &length, 300), CYNOR_E_TIMEOUT);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 300u);
    EXPECT_EQ(length, 0);

    // The port's read time-out (1000 ms + 50 ms for the one byte asked) ends the read first.
    length = 1;
    start = nowMs();
    const int result = readQel(handle, buffer, &length, 5000);
    EXPECT_GE(elapsedMs(start) + kTickSlackMs, 1000u);
    EXPECT_EQ(result, runningUnderWine() ? CYNOR_E_IO_FAILED : CYNOR_E_NO_DATA);
    EXPECT_EQ(close(handle), CYNOR_OK);
}

}  // namespace
}  // namespace cynor::wintest
