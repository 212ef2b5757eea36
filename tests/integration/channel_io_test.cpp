// Moving bytes over open channels through the raw exports: read limits and defaults, the NUL
// after the data, time-outs, zero-byte results, purging, and closed handles.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "support/peers.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

// Not 0, so that an untouched byte can be told from the NUL a read puts after its data.
constexpr unsigned char kUntouched = 0xEE;

// A TCP channel and the terminal's side of its connection.
struct TcpChannel {
    // The order of these members matters: they are initialised as declared, so the listener exists
    // before the open connects to it, and the connection is made before accept takes it. The open
    // needs no second thread, because the kernel completes the connection from the listener's
    // backlog.
    Listener listener;
    int handle = openTcp(listener);
    Stream peer = listener.accept();
    // The body runs before the members are destroyed, so the channel closes while its peer is
    // still there. A failed open leaves no positive handle and nothing to close.
    ~TcpChannel() {
        if (handle > 0) {
            CYNORCloseChannel(handle);
        }
    }
};

// A serial channel on a pseudo-terminal; the master side plays the terminal.
struct SerialChannel {
    // A pseudo-terminal that is not ready leaves the handle at -1, which the tests catch with
    // ASSERT_GT before they use the channel.
    explicit SerialChannel(int comNumber) : pty(comNumber) {
        handle = pty.ready() ? openChannel(pty.comName(), 9600) : -1;
    }
    // Closes the channel before the pseudo-terminal member goes away.
    ~SerialChannel() {
        if (handle > 0) {
            CYNORCloseChannel(handle);
        }
    }
    Pty pty;
    int handle = -1;
};

// Bytes 1 to 251 over and over: the period is no divisor of 256, so that a block that is
// shifted, repeated or lost between reads shows.
Bytes pattern(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Index 250 gives 251 and index 251 starts again at 1, while index 256 gives 6, so a
        // 256-byte shift shows. The value is never 0 and cannot pass for the closing NUL.
        bytes[i] = static_cast<std::uint8_t>(1 + i % 251);
    }
    return bytes;
}

using ReadExport = int (*)(int, unsigned char*, int*, unsigned int);

struct DefaultCase {
    const char* name;
    ReadExport read;
    // The length stated on the way in; in these cases zero or a negative value asks for the
    // export's default.
    int lengthIn;
    // Both the bytes delivered and the length reported back, after default and limit are applied.
    int expected;
};

// Sends more than any default and checks how much one read takes, the NUL after it and that
// nothing beyond it was written.
void expectReadLimit(int handle, Stream& peer, const DefaultCase& c, std::size_t sent) {
    // sent must be larger than expected, or the read would stop for lack of data and not at its
    // limit. The write comes before the read on the same thread, so the amount also has to fit
    // into the buffers in between.
    ASSERT_TRUE(peer.write(pattern(sent)));
    // Lets all the bytes arrive first; a read that came too early could return fewer than its
    // limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Room for the data, the NUL and guard bytes behind them.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(c.expected) + 64, kUntouched);
    int length = c.lengthIn;
    ASSERT_EQ(c.read(handle, buffer.data(), &length, 3000), CYNOR_OK);
    ASSERT_EQ(length, c.expected);
    const auto expectedBytes = pattern(static_cast<std::size_t>(c.expected));
    EXPECT_TRUE(std::equal(expectedBytes.begin(), expectedBytes.end(), buffer.begin()));
    // The NUL lies behind the counted bytes, so a caller needs one byte more than the length:
    // 65531 for a read of 65530.
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.expected)], 0);
    // Had the read gone on, the pattern would have put 21, 27, 31 or 51 here for limits of 65530,
    // 276, 280 and 300, none of which equals the filler.
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.expected) + 1], kUntouched);
}

TEST(ChannelRawRead, TcpDefaultsAndLimits) {
    const DefaultCase cases[] = {
        {"CYNORReadData -5", CYNORReadData, -5, 65530},
        {"CYNORReadData 0", CYNORReadData, 0, 65530},
        {"qelReadData 0", qelReadData, 0, 276},
        {"qelReadData -1", qelReadData, -1, 276},
        {"CYNORReadData 300", CYNORReadData, 300, 300},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel for each case, since a read leaves bytes behind: 10 of 65540 at the
        // largest limit, 65240 after the read of 300.
        TcpChannel channel;
        ASSERT_TRUE(channel.peer.valid());
        expectReadLimit(channel.handle, channel.peer, c, 65540);
    }
}

TEST(ChannelRawRead, SerialReadsAtMost280) {
    const DefaultCase cases[] = {
        {"CYNORReadData -5", CYNORReadData, -5, 280},
        {"CYNORReadData 1000", CYNORReadData, 1000, 280},
        {"qelReadData 0", qelReadData, 0, 276},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // COM3 can be used again in each round because the previous channel and its
        // pseudo-terminal are destroyed at the end of the loop body.
        SerialChannel channel(3);
        ASSERT_GT(channel.handle, 0);
        expectReadLimit(channel.handle, channel.pty.master(), c, 300);
    }
}

TEST(ChannelRawRead, NullBufferOrLengthIsRefused) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    int length = 10;
    EXPECT_EQ(CYNORReadData(channel.handle, nullptr, &length, 100), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(length, 10);

    // Data is on its way, so the refusal cannot be mistaken for a read that found nothing. The
    // buffer would hold the default of 65530 bytes and the NUL if the read took place after all.
    ASSERT_TRUE(channel.peer.write(textBytes("abc")));
    std::vector<unsigned char> buffer(65531, kUntouched);
    EXPECT_EQ(CYNORReadData(channel.handle, buffer.data(), nullptr, 2000),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(buffer[0], kUntouched);
}

TEST(ChannelRawRead, TimeoutBelowTenWaitsTen) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    std::vector<unsigned char> buffer(32);
    int length = 16;
    const auto start = Clock::now();
    EXPECT_EQ(CYNORReadData(channel.handle, buffer.data(), &length, 0), CYNOR_E_TIMEOUT);
    // Only the lower bound is checked; a busy machine may take longer.
    EXPECT_GE(millisecondsSince(start), 10);
}

TEST(ChannelRawRead, FailedReadLeavesLengthAsEachExportPromises) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    std::vector<unsigned char> buffer(64);
    int length = 40;
    EXPECT_EQ(CYNORReadData(channel.handle, buffer.data(), &length, 50), CYNOR_E_TIMEOUT);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(qelReadData(channel.handle, buffer.data(), &length, 50), CYNOR_E_TIMEOUT);
    EXPECT_EQ(length, 0);
    // Set again because the call before left 0, which would hide whether the refused call clears
    // the length itself.
    length = 40;
    EXPECT_EQ(qelReadData(channel.handle, nullptr, &length, 50), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(length, 0);
}

// A read after the terminal closed the connection succeeds with no byte: 1003, and the cause
// says so.
TEST(ChannelRawRead, ClosedConnectionReadsZeroBytes) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    channel.peer.reset();
    std::vector<unsigned char> buffer(64, kUntouched);
    for (const ReadExport read : {CYNORReadData, qelReadData}) {
        int length = 20;
        EXPECT_EQ(read(channel.handle, buffer.data(), &length, 2000), CYNOR_E_SHORT_REPLY);
        EXPECT_STREQ(CYNORLastErrorText(), "the terminal closed the connection");
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer[0], 0);
    }
}

TEST(ChannelRawWrite, TcpWriteReachesThePeerWithItsCount) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    const auto bytes = pattern(100000);
    int written = -1;
    // The peer reads on its own thread, so the write cannot get stuck on full buffers with nobody
    // draining them.
    std::thread reader([&] { EXPECT_EQ(channel.peer.readAtLeast(bytes.size()), bytes); });
    EXPECT_EQ(
        CYNORWriteData(channel.handle, bytes.data(), static_cast<int>(bytes.size()), &written, 0),
        CYNOR_OK);
    reader.join();
    EXPECT_EQ(written, static_cast<int>(bytes.size()));
}

TEST(ChannelRawWrite, ZeroBytesAndBadArguments) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    const unsigned char byte = 0x55;
    int written = -1;
    EXPECT_EQ(qelWriteData(channel.handle, &byte, 0, &written, 0), CYNOR_E_SHORT_REPLY);
    EXPECT_EQ(written, 0);
    // Back to -1, so that the refused calls can be seen to leave the count alone, unlike the write
    // of zero bytes, which stores 0.
    written = -1;
    EXPECT_EQ(qelWriteData(channel.handle, nullptr, 4, &written, 0), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(qelWriteData(channel.handle, &byte, -1, &written, 0), CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(CYNORWriteData(channel.handle, &byte, 1, nullptr, 0), CYNOR_OK);
    // Exactly one byte arrives, which also shows that none of the earlier calls sent anything.
    EXPECT_EQ(channel.peer.readAtLeast(1), std::vector<std::uint8_t>{byte});
}

// The terminal stops reading and then resets the connection while a send is pending: the
// send's result cannot be fetched, which is a failure, not bytes sent.
TEST(ChannelRawWrite, SendThatFailsWhilePendingIsReportedAsFailure) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    // 64 MiB, far more than the socket buffers normally hold, so the send cannot finish while the
    // peer does not read.
    const auto bytes = pattern(64 * 1024 * 1024);
    // Once bytes arrive the sender soon fills every buffer and its send pends.
    std::thread resetter([&] {
        // Waits for the first bytes as the sign that the send has begun; a reset before that would
        // not hit a pending send.
        readableWithin(channel.peer.fd(), 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Linger on with a time of 0 makes the close reset the connection instead of ending it in
        // order, which is what fails the send.
        const linger abort{1, 0};
        ::setsockopt(channel.peer.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        channel.peer.reset();
    });
    int written = -1;
    EXPECT_EQ(
        CYNORWriteData(channel.handle, bytes.data(), static_cast<int>(bytes.size()), &written, 0),
        CYNOR_E_IO_FAILED);
    // The count stays unset although part of the data had already arrived at the peer.
    EXPECT_EQ(written, -1);
    resetter.join();
}

// The bytes already waiting are dropped; bytes that arrive after the clear are read.
TEST(ChannelRawClear, TcpClearDropsWhatWaitsAndKeepsWhatComesLater) {
    TcpChannel channel;
    ASSERT_TRUE(channel.peer.valid());
    ASSERT_TRUE(channel.peer.write(pattern(100000)));
    // Gives the bytes time to reach the channel's side; those still under way during the clear
    // would count as later data.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(qelClearBuffer(channel.handle), CYNOR_OK);
    std::vector<unsigned char> buffer(16);
    int length = 8;
    // A time-out proves the clear complete: a single byte left of the 100000 would have made this
    // read succeed.
    EXPECT_EQ(CYNORReadData(channel.handle, buffer.data(), &length, 200), CYNOR_E_TIMEOUT);
    ASSERT_TRUE(channel.peer.write(textBytes("kept")));
    length = 8;
    ASSERT_EQ(CYNORReadData(channel.handle, buffer.data(), &length, 2000), CYNOR_OK);
    // Four bytes arrive for a length of 8, and the NUL behind them lets the buffer be read as a
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), "kept");
    // Nothing waiting: nothing to drop, and no wait.
    EXPECT_EQ(CYNORClearBuffer(channel.handle), CYNOR_OK);
}

TEST(ChannelRawClear, SerialClearDiscardsPendingInput) {
    SerialChannel channel(4);
    ASSERT_GT(channel.handle, 0);
    ASSERT_TRUE(channel.pty.master().write(textBytes("stale")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CYNORClearBuffer(channel.handle), CYNOR_OK);
    std::vector<unsigned char> buffer(16);
    int length = 8;
    EXPECT_EQ(CYNORReadData(channel.handle, buffer.data(), &length, 200), CYNOR_E_TIMEOUT);
}

TEST(ChannelClosedHandle, EveryOperationIsBadHandle) {
    Listener listener;
    const int handle = openTcp(listener);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(CYNORCloseChannel(handle), CYNOR_OK);

    std::vector<unsigned char> buffer(16, kUntouched);
    int length = 8;
    int written = -1;
    EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 100), CYNOR_E_BAD_HANDLE);
    // The two read exports differ on a closed handle as they do on a time-out: this one keeps the
    // 8, qelReadData stores 0.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(qelReadData(handle, buffer.data(), &length, 100), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(CYNORWriteData(handle, buffer.data(), 4, &written, 0), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelWriteData(handle, buffer.data(), 4, &written, 0), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelClearBuffer(handle), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelCloseChannel(handle), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(buffer[0], kUntouched);
    // Values that were never handed out must be refused just like a handle that was closed.
    for (const int never : {0, 1, 128, 256, 1280}) {
        EXPECT_EQ(CYNORClearBuffer(never), CYNOR_E_BAD_HANDLE);
    }
}

}  // namespace
}  // namespace cynor::test
