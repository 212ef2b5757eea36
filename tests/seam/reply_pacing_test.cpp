// Reply pacing in virtual time: every transaction kind against terminals that answer at once,
// late, in pieces, partly, with junk, not at all or by closing, each run once under prescribed
// pacing and once under reply pacing on a fresh platform. Both pacings write the same frames
// and give the same result, length and reply bytes; reply pacing never takes longer, and ends
// at the gap plus the moment the reply is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

using test::concat;
using test::counting;
using test::toHex;

constexpr int kNode = 1;
constexpr int kCommand = 0x21;
constexpr std::uint32_t kGapMs = 10;
const Bytes kStray = test::fromHex("19 03 00 FF 19 10 03 7E");
constexpr std::size_t kLongFormOverhead = 15;
constexpr std::size_t kSerialReadSize = 280;

enum class Kind { NodeRead, NodePolling, NodeRestart, GcuSet, GcuDump, GcuPolling };

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::NodeRead:
            return "node read";
        case Kind::NodePolling:
            return "node polling";
        case Kind::NodeRestart:
            return "node restart";
        case Kind::GcuSet:
            return "gcu set";
        case Kind::GcuDump:
            return "gcu dump";
        case Kind::GcuPolling:
            return "gcu polling";
    }
    return "?";
}

bool isGcu(Kind kind) { return kind >= Kind::GcuSet; }

// The honest reply to a request: address and type echoed, status 0, dataSize bytes of
// data (node: the data area), in the short form or, for GCU replies of 256 bytes and more, the
// long form.
Bytes honestReply(std::span<const std::uint8_t> request, bool gcu, std::size_t dataSize) {
    Bytes reply(request.begin(), request.begin() + 7);
    // Terminals need not echo the sequence number: the replies of both runs are alike.
    reply[1] = 0x00;
    reply.push_back(0x00);
    const auto low = static_cast<std::uint8_t>(dataSize & 0xFF);
    const auto high = static_cast<std::uint8_t>(dataSize >> 8);
    if (gcu && dataSize + 13 >= 256) {
        reply.insert(reply.end(), {static_cast<std::uint8_t>(~(low ^ high)), 0x00, low, high});
    } else {
        reply.insert(reply.end(), {static_cast<std::uint8_t>(~low), low});
    }
    const Bytes data = counting(dataSize, 0x40);
    reply.insert(reply.end(), data.begin(), data.end());
    test::appendTrailer(reply);
    return reply;
}

// What a terminal sends for one request: pieces with the delay before each, and an end of the
// connection some time after the request.
struct Send {
    std::uint32_t delayMs;
    Bytes bytes;
};
struct Answer {
    std::vector<Send> sends;
    std::optional<std::uint32_t> closeAfterMs;
    bool reset = false;
};

using Behaviour = std::function<Answer(const Bytes& reply)>;

// The bytes in one piece after delayMs.
Answer once(std::uint32_t delayMs, Bytes bytes) {
    Answer answer;
    answer.sends.push_back({delayMs, std::move(bytes)});
    return answer;
}

Answer thenEnded(Answer answer, std::uint32_t afterMs, bool reset) {
    answer.closeAfterMs = afterMs;
    answer.reset = reset;
    return answer;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    to = std::min(to, bytes.size());
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// The reply cut into count pieces, the first after firstMs, each further one intervalMs later.
Answer inPieces(const Bytes& reply, std::size_t count, std::uint32_t firstMs,
                std::uint32_t intervalMs) {
    Answer answer;
    const std::size_t size = (reply.size() + count - 1) / count;
    for (std::size_t at = 0; at < reply.size(); at += size) {
        answer.sends.push_back({at == 0 ? firstMs : intervalMs, slice(reply, at, at + size)});
    }
    return answer;
}

struct BehaviourCase {
    std::string name;
    Behaviour behaviour;
};

const std::vector<BehaviourCase>& behaviours() {
    static const std::vector<BehaviourCase> all = {
        {"at once", [](const Bytes& r) { return once(0, r); }},
        {"after 3 ms", [](const Bytes& r) { return once(3, r); }},
        {"after 150 ms", [](const Bytes& r) { return once(150, r); }},
        {"after 250 ms", [](const Bytes& r) { return once(250, r); }},
        {"after 800 ms", [](const Bytes& r) { return once(800, r); }},
        {"after the time-out", [](const Bytes& r) { return once(1400, r); }},
        {"3 pieces 20 ms apart", [](const Bytes& r) { return inPieces(r, 3, 2, 20); }},
        {"3 pieces 70 ms apart", [](const Bytes& r) { return inPieces(r, 3, 2, 70); }},
        {"3 pieces 150 ms apart", [](const Bytes& r) { return inPieces(r, 3, 2, 150); }},
        {"2 pieces 350 ms apart", [](const Bytes& r) { return inPieces(r, 2, 2, 350); }},
        {"one byte every 5 ms", [](const Bytes& r) { return inPieces(r, r.size(), 1, 5); }},
        {"12 pieces 60 ms apart", [](const Bytes& r) { return inPieces(r, 12, 1, 60); }},
        {"half, then silence", [](const Bytes& r) { return once(2, slice(r, 0, r.size() / 2)); }},
        {"silence", [](const Bytes&) { return Answer{}; }},
        {"stray bytes in front",
         [](const Bytes& r) {
             return once(1, concat({kStray, r}));
         }},
        {"stray bytes behind",
         [](const Bytes& r) {
             return once(1, concat({r, kStray}));
         }},
        {"CRC wrong",
         [](const Bytes& r) {
             Bytes wrong = r;
             wrong[wrong.size() - 3] ^= 0xFF;
             return once(1, wrong);
         }},
        {"end byte wrong",
         [](const Bytes& r) {
             Bytes wrong = r;
             wrong.back() = 0x02;
             return once(1, wrong);
         }},
        {"half, then a close",
         [](const Bytes& r) { return thenEnded(once(2, slice(r, 0, r.size() / 2)), 5, false); }},
        {"the reply, then a reset", [](const Bytes& r) { return thenEnded(once(2, r), 5, true); }},
    };
    return all;
}

struct Outcome {
    int result = 0;
    int length = 0;
    int errorDetail = 0;
    Bytes reply;
    std::vector<Bytes> writes;
    std::uint64_t elapsedMs = 0;
};

struct Scenario {
    Transport transport;
    Kind kind;
    std::size_t dataSize;
};

int runKind(Kind kind, int handle, std::array<unsigned char, 4097>& reply, int& length,
            int& detail) {
    const Bytes payload = counting(6, 0x30);
    switch (kind) {
        case Kind::NodeRead:
            return qelHWReadCommand(handle, kNode, kCommand, nullptr, 0, reply.data(), &length,
                                    kTimeoutMs);
        case Kind::NodePolling:
            return qelPollingCommand(handle, kNode, kCommand, reply.data(), &length, kTimeoutMs);
        case Kind::NodeRestart:
            return qelRestart(handle, kNode, kTimeoutMs);
        case Kind::GcuSet:
            return vqQEL412Set(handle, kCommand, payload.data(), static_cast<int>(payload.size()),
                               reply.data(), &length, &detail, kTimeoutMs);
        case Kind::GcuDump:
            return vqQEL412Dump(handle, payload.data(), static_cast<int>(payload.size()),
                                reply.data(), &length, &detail, kTimeoutMs);
        case Kind::GcuPolling:
            return vqQEL412PollingCommand(handle, kCommand, reply.data(), &length, &detail,
                                          kTimeoutMs);
    }
    return -1;
}

// One transaction on a fresh platform, the terminal answering as the behaviour says.
Outcome runOnce(const Scenario& scenario, const Behaviour& behaviour, bool replyPacing) {
    memory::reset();
    memory::Peer peer = peerOf(scenario.transport);
    peer.respond([&](memory::Peer& p, std::span<const std::uint8_t> written) {
        const Answer answer =
            behaviour(honestReply(written, isGcu(scenario.kind), scenario.dataSize));
        for (const Send& send : answer.sends) {
            p.send(send.bytes, send.delayMs);
        }
        if (answer.closeAfterMs) {
            answer.reset ? p.reset(*answer.closeAfterMs) : p.close(*answer.closeAfterMs);
        }
    });
    Outcome outcome;
    int handle = 0;
    EXPECT_EQ(openTo(scenario.transport, handle), CYNOR_OK);
    if (replyPacing) {
        EXPECT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY), CYNOR_OK);
    }
    std::array<unsigned char, 4097> reply{};
    outcome.length = static_cast<int>(reply.size() - 1);
    const std::uint64_t start = memory::now();
    outcome.result = runKind(scenario.kind, handle, reply, outcome.length, outcome.errorDetail);
    outcome.elapsedMs = memory::now() - start;
    // The reply's bytes count where the call wrote its length (a read cancelled at its
    // time-out may have left bytes in the buffer that nothing reports).
    const int unwritten = static_cast<int>(reply.size() - 1);
    const std::size_t shown = outcome.length == unwritten
                                  ? 0
                                  : std::clamp(outcome.length, 0, static_cast<int>(reply.size()));
    outcome.reply.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(shown));
    // The sequence counters go on from run to run.
    for (const Bytes& frame : peer.writes()) {
        outcome.writes.push_back(test::withSequence(frame, 0));
    }
    CYNORCloseChannel(handle);
    return outcome;
}

std::string describe(const Scenario& s, const std::string& behaviour) {
    return std::string(kindName(s.kind)) + (s.transport == Transport::Tcp ? " tcp " : " serial ") +
           std::to_string(s.dataSize) + " data bytes, " + behaviour;
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> list;
        for (const Transport transport : kTransports) {
            for (const Kind kind : {Kind::NodeRead, Kind::NodePolling, Kind::NodeRestart,
                                    Kind::GcuSet, Kind::GcuDump, Kind::GcuPolling}) {
                list.push_back({transport, kind, 8});
            }
            // A node reply whose length byte wrapped, GCU replies in the long form, and a set
            // reply longer than the two serial reads of a set take.
            list.push_back({transport, Kind::NodeRead, 300});
            list.push_back({transport, Kind::GcuSet, 400});
            list.push_back({transport, Kind::GcuDump, 500});
            list.push_back({transport, Kind::GcuPolling, 700});
            list.push_back({transport, Kind::GcuSet, 600});
        }
        return list;
    }();
    return all;
}

// How two runs differ, in a few words; empty when they do not.
std::string differences(const Outcome& replied, const Outcome& prescribed) {
    std::string found;
    const auto note = [&](const char* what, long long got, long long wanted) {
        if (got != wanted) {
            found += std::string(" ") + what + " " + std::to_string(got) + " (prescribed " +
                     std::to_string(wanted) + ")";
        }
    };
    note("result", replied.result, prescribed.result);
    note("length", replied.length, prescribed.length);
    note("error detail", replied.errorDetail, prescribed.errorDetail);
    note("reply bytes equal", replied.reply == prescribed.reply, 1);
    note("frames equal", replied.writes == prescribed.writes, 1);
    // The gap (10 ms, as the pause after the purge) leaves both timelines in step.
    if (replied.elapsedMs > prescribed.elapsedMs) {
        note("ms", static_cast<long long>(replied.elapsedMs),
             static_cast<long long>(prescribed.elapsedMs));
    }
    return found;
}

TEST_F(SeamTest, ReplyPacingGivesPrescribedOutcomesAndNeverTakesLonger) {
    for (const Scenario& scenario : scenarios()) {
        for (const BehaviourCase& c : behaviours()) {
            const Outcome prescribed = runOnce(scenario, c.behaviour, false);
            const Outcome replied = runOnce(scenario, c.behaviour, true);
            const std::string found = differences(replied, prescribed);
            EXPECT_TRUE(found.empty()) << describe(scenario, c.name) << ":" << found;
        }
    }
}

// A reply that arrives whole ends the exchange then: the gap, and the moment it arrived.
TEST_F(SeamTest, ReplyPacingEndsWhenTheReplyIsWhole) {
    const BehaviourCase& atOnce = behaviours()[0];
    for (const Scenario& scenario : scenarios()) {
        // Two serial reads of 280 bytes cannot take a longer set reply.
        if (scenario.transport == Transport::Serial && scenario.kind == Kind::GcuSet &&
            scenario.dataSize + kLongFormOverhead > 2 * kSerialReadSize) {
            continue;
        }
        for (const std::uint32_t delayMs : {0u, 3u, 150u, 250u, 800u}) {
            SCOPED_TRACE(describe(scenario, "after " + std::to_string(delayMs) + " ms"));
            const Behaviour late = [&](const Bytes& r) { return once(delayMs, r); };
            const Outcome replied = runOnce(scenario, delayMs == 0 ? atOnce.behaviour : late, true);
            EXPECT_EQ(replied.result, CYNOR_OK);
            // Further reads of a reply already whole take no time.
            EXPECT_EQ(replied.elapsedMs, kGapMs + delayMs);
        }
    }
}

// The gap runs from the end of the channel's previous exchange (from the purge before the
// first): back-to-back exchanges are that far apart, one that comes later waits nothing.
TEST_F(SeamTest, TheGapSeparatesARequestFromThePreviousExchange) {
    for (const Transport transport : kTransports) {
        for (const std::uint32_t gapMs : {0u, 10u, 45u}) {
            SCOPED_TRACE(std::to_string(gapMs) + " ms gap, " +
                         (transport == Transport::Tcp ? "tcp" : "serial"));
            memory::reset();
            std::vector<std::uint64_t> writtenAt;
            memory::Peer peer = peerOf(transport);
            peer.respond([&](memory::Peer& p, std::span<const std::uint8_t> written) {
                writtenAt.push_back(memory::now());
                p.send(honestReply(written, false, 4), 2);
            });
            int handle = 0;
            ASSERT_EQ(openTo(transport, handle), CYNOR_OK);
            ASSERT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY), 0);
            ASSERT_EQ(CYNORSetChannelOption(handle, CYNOR_OPTION_GAP_MS, static_cast<int>(gapMs)),
                      0);
            std::array<unsigned char, 277> reply{};
            const auto exchange = [&] {
                int length = 0;
                EXPECT_EQ(qelHWReadCommand(handle, kNode, kCommand, nullptr, 0, reply.data(),
                                           &length, kTimeoutMs),
                          CYNOR_OK);
            };
            const std::uint64_t start = memory::now();
            exchange();
            const std::uint64_t firstEnd = memory::now();
            exchange();
            // The host does something else for 100 ms.
            platform::sleepMs(100);
            const std::uint64_t thirdStart = memory::now();
            exchange();
            ASSERT_EQ(writtenAt.size(), 3u);
            EXPECT_EQ(writtenAt[0] - start, gapMs);
            EXPECT_EQ(writtenAt[1] - firstEnd, gapMs);
            EXPECT_EQ(writtenAt[2], thirdStart + (gapMs > 100 ? gapMs - 100 : 0));
            CYNORCloseChannel(handle);
        }
    }
}

}  // namespace
}  // namespace cynor::seamtest
