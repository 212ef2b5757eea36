#include "support/session.h"

#include <cstdlib>
#include <string_view>

#include "cynor.h"
#include "support/faults.h"

namespace cynor::test {

const char* transportName(Transport transport) {
    return transport == Transport::Tcp ? "tcp" : "pty";
}

void PrintTo(Transport transport, std::ostream* out) { *out << transportName(transport); }

std::string transportTestName(const testing::TestParamInfo<Transport>& info) {
    return transportName(info.param);
}

bool underReplyPacing() {
    const char* pacing = std::getenv("CYNOR_TEST_PACING");
    return pacing != nullptr && std::string_view(pacing) == "reply";
}

int applyTestPacing(int handle) {
    return underReplyPacing()
               ? CYNORSetChannelOption(handle, CYNOR_OPTION_PACING, CYNOR_PACING_REPLY)
               : CYNOR_OK;
}

Session::Session(Transport transport, sim::Family family, int comNumber) : family_(family) {
    // The terminals the sessions' tests address exist before any traffic: the simulator
    // answers no address that has no terminal.
    sim_.node(kNode);
    sim_.gcu(kUnit);
    const bool node = family == sim::Family::Node;
    auto open = node ? qelOpenChannel : vqOpenChannel;
    int opened = -1;
    if (transport == Transport::Tcp) {
        const std::uint16_t port = sim_.listenTcp("127.0.0.1", 0, family);
        if (port == 0) {
            ADD_FAILURE() << "the simulator does not listen";
            return;
        }
        opened = open(&handle_, "127.0.0.1", port);
    } else {
        const std::string path = sim_.openPty(family);
        if (path.empty() || CYNORMapSerialPort(comNumber, path.c_str()) != CYNOR_OK) {
            ADD_FAILURE() << "no pseudo-terminal mapped as COM" << comNumber;
            return;
        }
        opened = open(&handle_, ("COM" + std::to_string(comNumber)).c_str(), 115200);
    }
    open_ = opened == CYNOR_OK;
    EXPECT_EQ(opened, CYNOR_OK) << "open over " << transportName(transport);
    if (open_) {
        EXPECT_EQ(applyTestPacing(handle_), CYNOR_OK);
    }
}

// The channel closes first, while the simulator at its far end is still running.
Session::~Session() {
    close();
    sim_.stop();
}

// Clearing open_ makes a second call harmless, so a test may close early and still let the
// destructor run.
void Session::close() {
    if (open_) {
        (family_ == sim::Family::Node ? qelCloseChannel : vqCloseChannel)(handle_);
        open_ = false;
    }
}

sim::Request Session::onlyRequest() const {
    const auto all = requests();
    // EXPECT is used because ASSERT cannot return from a function with a result. With several
    // requests the test fails and the first is returned.
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? sim::Request{} : all.front();
}

Bytes Session::lastFrame() const {
    const auto all = frames();
    return all.empty() ? Bytes{} : all.back();
}

void Session::addFault(std::uint8_t command, std::optional<std::uint8_t> frameType,
                       const sim::Fault& fault) {
    sim_.addFault({family_, command, frameType}, fault);
}

void Session::addFaultOnce(std::uint8_t command, std::optional<std::uint8_t> frameType,
                           sim::Fault fault) {
    // fault is a by-value copy, so limiting it to one use does not alter the caller's object.
    fault.times = 1;
    addFault(command, frameType, fault);
}

void Session::scriptReply(std::uint8_t command, const Bytes& reply,
                          std::optional<std::uint8_t> frameType) {
    addFaultOnce(command, frameType, rawFault(reply));
}

void Session::failNext(std::uint8_t command, std::uint8_t status,
                       std::optional<std::uint8_t> frameType) {
    addFaultOnce(command, frameType, statusFault(status));
}

void Session::failNextWithDetail(std::uint8_t command, std::uint16_t detail) {
    sim::Fault fault = statusFault(1);
    fault.errorDetail = detail;
    addFaultOnce(command, std::nullopt, fault);
}

void Session::spoilReplies(std::uint8_t command, const sim::Fault& fault) {
    // Clearing takes no command, so call this before scripting replies to other commands, not
    // after.
    sim_.clearFaults();
    addFault(command, std::nullopt, fault);
}

void expectSequenceCountsOn(const std::vector<Bytes>& frames) {
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The cast wraps the sum: after FF comes 256, which is 00. A failed ASSERT leaves only
        // this function, and the calling test goes on.
        ASSERT_EQ(frames[i][1], static_cast<std::uint8_t>(frames[i - 1][1] + 1)) << i;
    }
    if (frames.size() > 256) {
        EXPECT_EQ(frames[256][1], frames[0][1]);
    }
}

}  // namespace cynor::test
