// A TCP channel through the DLL recovers from what a terminal does wrong: the bytes waiting on
// the connection are dropped by a clear, and a connection the terminal reset fails the next
// write at once. The test program plays the terminal with a socket of its own on 127.0.0.1.
#include <cstring>
#include <string>

#include "support/cynor_dll.h"
#include "support/listener.h"

namespace cynor::wintest {
namespace {

// The library's channel to a listening socket of the test, and the test's end of it.
class TerminalEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library(), nullptr);
        listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(listening_, INVALID_SOCKET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof(address);
        ASSERT_EQ(bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        ASSERT_EQ(listen(listening_, 4), 0);
        ASSERT_EQ(CYNOR_FN(CYNOROpenChannel)(&handle_, "127.0.0.1", ntohs(address.sin_port)),
                  CYNOR_OK);
        terminal_ = accept(listening_, nullptr, nullptr);
        ASSERT_NE(terminal_, INVALID_SOCKET);
    }
    void TearDown() override {
        if (handle_ > 0) {
            CYNOR_FN(CYNORCloseChannel)(handle_);
        }
        if (terminal_ != INVALID_SOCKET) {
            closesocket(terminal_);
        }
        if (listening_ != INVALID_SOCKET) {
            closesocket(listening_);
        }
    }
    bool send(const std::string& text) {
        return ::send(terminal_, text.data(), static_cast<int>(text.size()), 0) ==
               static_cast<int>(text.size());
    }

    SocketLayer layer_;
    SOCKET listening_ = INVALID_SOCKET;
    SOCKET terminal_ = INVALID_SOCKET;
    int handle_ = 0;
};

// A stray reply's worth of bytes: they wait whole on the connection whatever its receive buffer.
TEST_F(TerminalEnd, ClearDropsWhatWaitsAndKeepsWhatComesLater) {
    ASSERT_TRUE(send(std::string(2000, 'x')));
    Sleep(100);
    EXPECT_EQ(CYNOR_FN(CYNORClearBuffer)(handle_), CYNOR_OK);
    unsigned char buffer[16] = {};
    int length = 8;
    EXPECT_EQ(CYNOR_FN(CYNORReadData)(handle_, buffer, &length, 200), CYNOR_E_TIMEOUT);
    ASSERT_TRUE(send("kept"));
    length = 8;
    ASSERT_EQ(CYNOR_FN(CYNORReadData)(handle_, buffer, &length, 2000), CYNOR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "kept");
    EXPECT_EQ(CYNOR_FN(qelClearBuffer)(handle_), CYNOR_OK);
}

TEST_F(TerminalEnd, AResetConnectionFailsTheNextWriteAtOnce) {
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(terminal_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                         sizeof(abort)),
              0);
    closesocket(terminal_);
    terminal_ = INVALID_SOCKET;
    Sleep(100);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    int written = -1;
    EXPECT_EQ(CYNOR_FN(CYNORWriteData)(handle_, bytes, 4, &written, 0), CYNOR_E_IO_FAILED);
    EXPECT_EQ(written, -1);
    EXPECT_NE(std::strstr(CYNOR_FN(CYNORLastErrorText)(), "reset"), nullptr)
        << CYNOR_FN(CYNORLastErrorText)();
}

}  // namespace
}  // namespace cynor::wintest
