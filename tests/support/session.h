// One terminal simulator with one channel open to it through the exports, over loopback TCP or
// a pseudo-terminal mapped as a COM port, and the GoogleTest fixtures built on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simulator.h"
#include "support/bytes.h"

namespace cynor::test {

enum class Transport { Tcp, Pty };

inline constexpr Transport kTransports[] = {Transport::Tcp, Transport::Pty};

const char* transportName(Transport transport);
void PrintTo(Transport transport, std::ostream* out);
// Names the instances of a suite parametrized by transport ("tcp", "pty").
std::string transportTestName(const testing::TestParamInfo<Transport>& info);

// The pacing the suites run under, from the environment variable CYNOR_TEST_PACING: "reply"
// gives every session's channel reply pacing; unset, empty or "prescribed" keeps the default.
// The test registration runs the pacing suites once under each.
bool underReplyPacing();
// The least time a call must take under the suites' pacing: its prescribed pauses, or what
// reply pacing still waits (the gap before the request, the terminal's own delays).
inline long long leastMsUnderPacing(long long prescribedMs, long long replyMs) {
    return underReplyPacing() ? replyMs : prescribedMs;
}
// Gives an open channel the suites' pacing; returns the option's result (0 when nothing was
// to be set).
int applyTestPacing(int handle);

// The per-read time-out of the calls, and the node number and GCU unit address the sessions'
// tests address: every session's simulator has these two terminals, and no other until a test
// makes one with sim().node(n) or sim().gcu(id).
inline constexpr unsigned kTimeoutMs = 1000;
inline constexpr std::uint8_t kNode = 1;
inline constexpr std::uint16_t kUnit = 1;
// The COM number a session maps its pseudo-terminal to.
inline constexpr int kSessionComNumber = 9;

class Session {
public:
    // family names the terminals under test: the family whose polling frames the endpoint
    // reads, whose open and close exports the session uses, and whose replies it spoils.
    // A failure to open is reported to the running test; ready() tells.
    explicit Session(Transport transport = Transport::Tcp, sim::Family family = sim::Family::Node,
                     int comNumber = kSessionComNumber);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return open_; }
    int handle() const { return handle_; }
    sim::Simulator& sim() { return sim_; }
    sim::NodeTerminal& nodeTerminal() { return sim_.node(kNode); }
    sim::GcuTerminal& gcuTerminal() { return sim_.gcu(kUnit); }

    std::vector<sim::Request> requests() const { return sim_.receivedRequests(); }
    // The only request received; fails the test when there is not exactly one.
    sim::Request onlyRequest() const;
    std::vector<Bytes> frames() const { return sim_.receivedFrames(); }
    Bytes lastFrame() const;

    // The next reply to command (in frames of this type, or any) is exactly these bytes.
    void scriptReply(std::uint8_t command, const Bytes& reply,
                     std::optional<std::uint8_t> frameType = std::nullopt);
    // The next reply to command (in frames of this type, or any) carries this status.
    void failNext(std::uint8_t command, std::uint8_t status,
                  std::optional<std::uint8_t> frameType = std::nullopt);
    // The next reply to command carries status 1 with this error detail (GCU-addressed).
    void failNextWithDetail(std::uint8_t command, std::uint16_t detail);
    // Every reply to command is spoiled as fault says, in place of any earlier fault.
    void spoilReplies(std::uint8_t command, const sim::Fault& fault);

    // Closes the channel with the family's close export; the destructor does it otherwise.
    void close();

private:
    void addFault(std::uint8_t command, std::optional<std::uint8_t> frameType,
                  const sim::Fault& fault);
    // The fault for the next matching reply only.
    void addFaultOnce(std::uint8_t command, std::optional<std::uint8_t> frameType,
                      sim::Fault fault);

    sim::Family family_;
    sim::Simulator sim_;
    int handle_ = 0;
    bool open_ = false;
};

// Checks that each frame's sequence byte is one more (mod 256) than the one before it, so that
// frame 256 carries frame 0's again.
void expectSequenceCountsOn(const std::vector<Bytes>& frames);

// A session opened before each test and closed after it, over loopback TCP unless transport()
// says otherwise; the members forward to the session.
template <sim::Family kFamily>
class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        session_.emplace(transport(), kFamily);
        ASSERT_TRUE(session_->ready());
    }
    void TearDown() override { session_.reset(); }

    virtual Transport transport() const { return Transport::Tcp; }

    Session& session() { return *session_; }
    int handle() const { return session_->handle(); }
    sim::Simulator& sim() { return session_->sim(); }
    // The node terminal kNode or the GCU terminal kUnit.
    auto& terminal() {
        if constexpr (kFamily == sim::Family::Node) {
            return session_->nodeTerminal();
        } else {
            return session_->gcuTerminal();
        }
    }
    std::vector<sim::Request> requests() const { return session_->requests(); }
    sim::Request onlyRequest() const { return session_->onlyRequest(); }
    std::vector<Bytes> frames() const { return session_->frames(); }
    Bytes lastFrame() const { return session_->lastFrame(); }
    void scriptReply(std::uint8_t command, const Bytes& reply,
                     std::optional<std::uint8_t> frameType = std::nullopt) {
        session_->scriptReply(command, reply, frameType);
    }
    void failNext(std::uint8_t command, std::uint8_t status,
                  std::optional<std::uint8_t> frameType = std::nullopt) {
        session_->failNext(command, status, frameType);
    }
    void failNextWithDetail(std::uint8_t command, std::uint16_t detail) {
        session_->failNextWithDetail(command, detail);
    }
    void spoilReplies(std::uint8_t command, const sim::Fault& fault) {
        session_->spoilReplies(command, fault);
    }

private:
    std::optional<Session> session_;
};

// The same tests over both transports: INSTANTIATE_TEST_SUITE_P(Transports, Suite,
// testing::ValuesIn(kTransports), transportTestName).
template <sim::Family kFamily>
class SessionOverTransport : public SessionTest<kFamily>,
                             public testing::WithParamInterface<Transport> {
protected:
    Transport transport() const override { return GetParam(); }
};

// The exports of one family against its simulated terminal.
using NodeExports = SessionTest<sim::Family::Node>;
using GcuExports = SessionTest<sim::Family::Gcu>;

}  // namespace cynor::test
