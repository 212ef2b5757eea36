// The hostile terminal itself: each behaviour sends what it claims to, seen from raw streams
// (a TCP connection, a pseudo-terminal opened by its path).
#include "hostile_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "support/frame_bytes.h"
#include "support/programs.h"
#include "support/streams.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using sim::HostileTerminal;
using sim::Hostility;
using namespace std::chrono_literals;

// Built with sequence 0x21, which travels in byte 1 of the frame; the stale reply test relies on
// that value.
const Bytes kClockRead = nodeRequest(0x21, 1, sim::kNodeRead, 0x01);
const Bytes kGcuInfo = gcuRequest(0x05, 1, sim::kGcuSet, 0x04, {}, true);
// A master fingerprint query: the honest reply carries two templates, over 256 bytes.
const Bytes kGcuFingerprintQuery = gcuRequest(0x06, 1, sim::kGcuSet, 35, {0x01}, true);

// The size test comes first, so an empty or tiny reply counts as a mismatch and is not handed to
// the CRC code.
bool crcMatches(const Bytes& frame) { return frame.size() >= 3 && frame::frameCrcMatches(frame); }

// A TCP stream to a terminal of the behaviour.
struct TcpPeer {
    explicit TcpPeer(Hostility hostility, sim::HostileOptions options = {})
        : terminal(hostility, options), stream(Stream::connectTcp(terminal.listenTcp())) {}
    // Must stay declared before stream: members are initialised in this order, and the stream
    // connects to the port that terminal.listenTcp() returns. On destruction the stream goes
    // first.
    HostileTerminal terminal;
    Stream stream;
};

// The whole reply to one request: what arrives until nothing more comes for a while.
Bytes ask(Stream& stream, const Bytes& request, std::chrono::milliseconds quiet = 300ms) {
    // A failed write looks the same to the caller as a terminal that stays silent: both give empty
    // bytes.
    if (!stream.write(request)) return {};
    Bytes all;
    for (;;) {
        // The quiet time applies to each read and not to the whole reply, so a call lasts at least
        // that long after the last byte, and a stream that never pauses would keep it here.
        const Bytes piece = stream.readOnce(quiet);
        if (piece.empty()) return all;
        all.insert(all.end(), piece.begin(), piece.end());
    }
}

TEST(HostileTerminal, NamesEveryBehaviourBothWays) {
    for (const Hostility hostility : sim::allHostilities()) {
        const auto name = sim::hostilityName(hostility);
        EXPECT_EQ(sim::hostilityFromName(name), hostility) << name;
        EXPECT_NE(sim::hostilityHelp().find(std::string(name)), std::string::npos) << name;
    }
    EXPECT_FALSE(sim::hostilityFromName("friendly"));
}

TEST(HostileTerminal, HonestRepliesAnswerTheRequest) {
    TcpPeer peer(Hostility::Honest);
    const Bytes reply = ask(peer.stream, kClockRead);
    EXPECT_TRUE(answersRequest(reply, kClockRead)) << toHex(reply);
}

TEST(HostileTerminal, CountTooBigClaimsMoreThanItCarries) {
    TcpPeer peer(Hostility::CountTooBig);
    const Bytes reply = ask(peer.stream, kClockRead);
    // Guards the fixed indexes below; 13 bytes is a short-form frame without data.
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(reply[9], 0xFF);
    // A frame that truly carried 255 data bytes would be 255 + 13 = 268 bytes long, so anything
    // shorter proves the claim false.
    EXPECT_LT(reply.size(), 255u + 13u);
    // Byte 8 is the complement of the length in byte 9: 0x00 beside 0xFF here, 0xFF beside 0x00 in
    // the zero-length test. It follows the lie, so this check cannot expose it.
    EXPECT_EQ(reply[8], 0x00);
    EXPECT_TRUE(crcMatches(reply));
    EXPECT_EQ(reply.back(), kEndByte);
}

TEST(HostileTerminal, CountTooBigLiesInTheLongLengthToo) {
    TcpPeer peer(Hostility::CountTooBig);
    const Bytes reply = ask(peer.stream, kGcuFingerprintQuery);
    ASSERT_GE(reply.size(), 256u);
    // A zero in byte 9 marks the long form, whose real length follows in bytes 10 and 11, low byte
    // first.
    EXPECT_EQ(reply[9], 0x00);
    const std::size_t claimed = reply[10] | reply[11] << 8;
    // The long form adds 15 bytes around the data. A reply of 300 bytes would carry 285 and claim
    // 285 + 4096 = 4381.
    EXPECT_EQ(claimed, reply.size() - 15 + 4096);
    EXPECT_TRUE(crcMatches(reply));
}

TEST(HostileTerminal, CountTooSmallAndZeroLength) {
    TcpPeer small(Hostility::CountTooSmall);
    const Bytes smaller = ask(small.stream, kClockRead);
    ASSERT_GE(smaller.size(), 13u);
    // The stated length is below the data present, so a decoder that trusts it finds data where it
    // expects the CRC.
    EXPECT_LT(smaller[9], smaller.size() - 13);
    TcpPeer zero(Hostility::ZeroLength);
    const Bytes none = ask(zero.stream, kClockRead);
    ASSERT_GE(none.size(), 13u);
    EXPECT_EQ(none[9], 0x00);
    EXPECT_EQ(none[8], 0xFF);
    // Data is still there although the length says none.
    EXPECT_GT(none.size(), 13u);
    EXPECT_TRUE(crcMatches(none));
}

TEST(HostileTerminal, FormsSwapped) {
    TcpPeer longForm(Hostility::LongFormForShort);
    const Bytes longReply = ask(longForm.stream, kGcuInfo);
    ASSERT_GE(longReply.size(), 15u);
    EXPECT_LT(longReply.size(), 256u);
    EXPECT_EQ(longReply[9], 0x00);
    // The length itself is true; what is unusual is that a reply under 256 bytes states it in the
    // long form.
    EXPECT_EQ(static_cast<std::size_t>(longReply[10] | longReply[11] << 8), longReply.size() - 15);
    TcpPeer shortForm(Hostility::ShortFormForLong);
    const Bytes shortReply = ask(shortForm.stream, kGcuInfo);
    EXPECT_GE(shortReply.size(), 256u);
    ASSERT_GE(shortReply.size(), 13u);
    // The opposite swap: a reply of at least 256 bytes whose nonzero byte 9 claims the short form,
    // which can state 255 at the most.
    EXPECT_NE(shortReply[9], 0x00);
    EXPECT_TRUE(crcMatches(shortReply));
}

TEST(HostileTerminal, WrongEndByteKeepsTheCrc) {
    TcpPeer peer(Hostility::WrongEndByte);
    const Bytes reply = ask(peer.stream, kClockRead);
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(reply.back(), 0x02);
    // With a matching CRC, a decoder that does not look at the last byte has no reason to refuse
    // the frame.
    EXPECT_TRUE(crcMatches(reply));
}

TEST(HostileTerminal, ShortFramesAreValidButShort) {
    TcpPeer peer(Hostility::ShortFrames);
    // Ten replies sample different short frames; the 150 ms quiet time keeps the loop to a few
    // seconds.
    for (int i = 0; i < 10; ++i) {
        const Bytes reply = ask(peer.stream, kClockRead, 150ms);
        EXPECT_GE(reply.size(), 3u);
        // One byte less than the 13 of the smallest complete reply, so these frames pass the CRC
        // and end byte checks and still lack header fields.
        EXPECT_LE(reply.size(), 12u);
        EXPECT_TRUE(crcMatches(reply) && reply.back() == kEndByte) << toHex(reply);
    }
}

TEST(HostileTerminal, HugeReplyOutgrowsEveryCapacity) {
    TcpPeer peer(Hostility::HugeReply);
    const Bytes reply = ask(peer.stream, kGcuInfo);
    // 65535 is the largest length two bytes can state; with the 15 bytes around it the frame is
    // 65550 bytes.
    EXPECT_EQ(reply.size(), 65535u + 15u);
    EXPECT_TRUE(crcMatches(reply));
}

TEST(HostileTerminal, OneBytePiecesArriveApart) {
    sim::HostileOptions options;
    options.pieceInterval = 20ms;
    TcpPeer peer(Hostility::OneBytePieces, options);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    int pieces = 0;
    Bytes all;
    // The 300 ms wait is far longer than the 20 ms between pieces, so an empty read means the
    // reply is over and not just a gap.
    for (Bytes piece = peer.stream.readOnce(300ms); !piece.empty();
         piece = peer.stream.readOnce(300ms)) {
        ++pieces;
        all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(answersRequest(all, kClockRead));
    // TCP may join neighbouring bytes, so the test asks for several pieces and not for one per
    // byte.
    EXPECT_GT(pieces, 3);
}

TEST(HostileTerminal, ReplyThenReset) {
    TcpPeer peer(Hostility::ReplyThenReset);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    // Gives both the reply and the reset time to arrive, so the first recv shows that queued data
    // is still delivered ahead of the error.
    std::this_thread::sleep_for(200ms);
    std::vector<std::uint8_t> buffer(1024);
    const ssize_t got = ::recv(peer.stream.fd(), buffer.data(), buffer.size(), 0);
    ASSERT_GT(got, 0);
    buffer.resize(static_cast<std::size_t>(got));
    EXPECT_TRUE(answersRequest(buffer, kClockRead));
    char more = 0;
    // An orderly close would return 0 here; the reset must show as -1 with ECONNRESET.
    EXPECT_EQ(::recv(peer.stream.fd(), &more, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    EXPECT_EQ(peer.terminal.streamsEnded(), 1u);
}

TEST(HostileTerminal, HangUpClosesAPseudoTerminal) {
    HostileTerminal terminal(Hostility::HangUp);
    Stream line = Stream::openTerminal(terminal.openPty());
    ASSERT_TRUE(line.valid());
    ASSERT_TRUE(line.write(kClockRead));
    pollfd watch{line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 2000), 1);
    // poll reports POLLHUP even though just POLLIN was requested.
    EXPECT_NE(watch.revents & POLLHUP, 0);
    EXPECT_EQ(terminal.streamsEnded(), 1u);
}

TEST(HostileTerminal, SlowlorisDripsWithoutEnding) {
    TcpPeer peer(Hostility::Slowloris);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    const auto start = Clock::now();
    Bytes all;
    // A fixed window replaces ask, which would keep reading for as long as the drip goes on.
    while (millisecondsSince(start) < 500) {
        const Bytes piece = peer.stream.readOnce(100ms);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    // One byte every 25 ms: about 20, never all at once.
    EXPECT_GE(all.size(), 8u);
    // 500 ms at one byte per 25 ms gives 20 bytes; the limits of 8 and 30 leave room for timer
    // jitter on a busy machine.
    EXPECT_LE(all.size(), 30u);
    // The rest of the reply is still waiting to go out, so the terminal cannot be idle yet.
    EXPECT_FALSE(peer.terminal.waitUntilIdle(50ms));
}

TEST(HostileTerminal, EndlessStreamsNeedNoRequest) {
    TcpPeer random(Hostility::RandomBytes);
    // Nothing was written to this stream, so the bytes started with the connection itself.
    EXPECT_GE(random.stream.readAtLeast(100000, 500ms).size(), 100000u);
    TcpPeer frames(Hostility::EndlessFrames);
    const Bytes stream = frames.stream.readAtLeast(10000, 500ms);
    ASSERT_GE(stream.size(), 10000u);
    EXPECT_EQ(stream[0], kStartByte);
}

TEST(HostileTerminal, SilenceAnswersNothingAndComesBack) {
    TcpPeer peer(Hostility::Silence);
    EXPECT_TRUE(ask(peer.stream, kClockRead, 200ms).empty());
    // The same connection carries on after the change, so silence had not broken it.
    peer.terminal.setHostility(Hostility::Honest);
    const Bytes reply = ask(peer.stream, kClockRead);
    EXPECT_TRUE(answersRequest(reply, kClockRead)) << toHex(reply);
    // The unanswered request is counted as well.
    EXPECT_EQ(peer.terminal.requestCount(), 2u);
}

TEST(HostileTerminal, StaleRepliesBelongToEarlierRequests) {
    TcpPeer peer(Hostility::StaleReply);
    const Bytes first = ask(peer.stream, kClockRead);
    ASSERT_GE(first.size(), 13u);
    // No earlier request exists yet, so the first reply carries the sequence before the one asked:
    // 0x20 for 0x21.
    EXPECT_EQ(first[1], static_cast<std::uint8_t>(kClockRead[1] - 1));
    const Bytes second = ask(peer.stream, withSequence(kClockRead, 0x22));
    // The request had sequence 0x22 but the reply is compared with 0x21, the request before it.
    EXPECT_TRUE(answersRequest(second, kClockRead)) << toHex(second);
}

TEST(HostileTerminal, LateRepliesComeAfterTheWait) {
    TcpPeer peer(Hostility::LateReply);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    EXPECT_TRUE(peer.stream.readOnce(500ms).empty());
    EXPECT_TRUE(answersRequest(peer.stream.readReply(1000ms), kClockRead));
}

TEST(HostileTerminal, KeptOutputStillGoesOut) {
    TcpPeer peer(Hostility::LateReply);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    // The wait lets the terminal take in the request and queue its reply, and proves the reply has
    // not left before the behaviour changes.
    ASSERT_TRUE(peer.stream.readOnce(100ms).empty());
    // Keep leaves the queued reply in place, so it arrives although the terminal is honest by now.
    peer.terminal.setHostility(Hostility::Honest, sim::PendingOutput::Keep);
    EXPECT_TRUE(answersRequest(peer.stream.readReply(1500ms), kClockRead));
    EXPECT_TRUE(peer.terminal.waitUntilIdle(500ms));
}

TEST(HostileTerminal, DiscardedOutputDoesNot) {
    TcpPeer peer(Hostility::LateReply);
    ASSERT_TRUE(peer.stream.write(kClockRead));
    ASSERT_TRUE(peer.stream.readOnce(100ms).empty());
    // Without a second argument the queued reply is dropped, in contrast to Keep in the test
    // above.
    peer.terminal.setHostility(Hostility::Honest);
    EXPECT_TRUE(peer.terminal.waitUntilIdle(500ms));
    // Waits long enough for a reply that was merely delayed to show itself.
    EXPECT_TRUE(peer.stream.readOnce(1200ms).empty());
}

TEST(HostileTerminal, HalfRepliesStopOrClose) {
    TcpPeer partial(Hostility::PartialThenSilence);
    const Bytes half = ask(partial.stream, kClockRead);
    EXPECT_FALSE(half.empty());
    // What arrived must not pass as a complete frame.
    EXPECT_FALSE(crcMatches(half) && half.back() == kEndByte);
    TcpPeer disconnect(Hostility::DisconnectMidReply);
    ASSERT_TRUE(disconnect.stream.write(kClockRead));
    bool eof = false;
    // The loop below also ends on an empty read without end of file, so a terminal that stalls
    // fails the check on eof and does not hang the test.
    Bytes got = disconnect.stream.readOnce(500ms, &eof);
    while (!eof && !got.empty()) got = disconnect.stream.readOnce(500ms, &eof);
    EXPECT_TRUE(eof);
}

TEST(HostileTerminal, StrayBytesLeadTheReply) {
    TcpPeer peer(Hostility::StrayBeforeReply);
    const Bytes reply = ask(peer.stream, kClockRead);
    ASSERT_GT(reply.size(), 8u);
    // Eight stray bytes come first; the size check above keeps the iterator inside the reply.
    EXPECT_TRUE(answersRequest(Bytes(reply.begin() + 8, reply.end()), kClockRead));
}

TEST(HostileTerminal, MutatedRepliesKeepAMatchingCrc) {
    TcpPeer peer(Hostility::MutatedReplies);
    TcpPeer honest(Hostility::Honest);
    // A second, honest terminal supplies the reference the mutated replies are compared with.
    const Bytes original = ask(honest.stream, kGcuInfo);
    int changed = 0;
    for (int i = 0; i < 10; ++i) {
        const Bytes reply = ask(peer.stream, kGcuInfo, 150ms);
        ASSERT_GE(reply.size(), 11u);
        // The CRC fits the mutated bytes, so the damage gets past the frame checks and reaches the
        // field decoders.
        EXPECT_TRUE(crcMatches(reply) && reply.back() == kEndByte) << toHex(reply);
        changed += reply != original ? 1 : 0;
    }
    // One reply in ten may equal the original, because a random change can happen to alter
    // nothing.
    EXPECT_GE(changed, 9);
}

TEST(HostileTerminal, FailingStatusesCycle) {
    TcpPeer peer(Hostility::FailingStatus);
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) {
        const Bytes reply = ask(peer.stream, kGcuInfo, 150ms);
        ASSERT_GE(reply.size(), 13u);
        statuses.push_back(reply[7]);
    }
    // Sorting makes the starting point of the cycle irrelevant: four replies must show 1 to 4 once
    // each.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace cynor::test
