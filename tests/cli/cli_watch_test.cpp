// events watch: prints events as they arrive, stops on SIGINT or SIGTERM, and survives a
// terminal that goes away and comes back on the same port.
#include <gtest/gtest.h>
#include <signal.h>

#include "cli_fixture.h"
#include "frame/crc.h"

namespace cynor::clitest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a complete reply frame around the event text. "FIRST" gives 7 + 5 + 1 = 13 data bytes, so
// the length is 0x0D and its complement 0xF2. The length field is one byte, so the text must stay
// within 247 characters.
Bytes pollingReply(const std::string& text) {
    Bytes data{1, 0x4F, 0x1A, 0x4B, 0x1A, 0xA7, 0x5C};
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    Bytes frame{0x19,
                0x00,
                0x01,
                0x00,
                0x00,
                0x00,
                0x10,
                0x00,
                static_cast<std::uint8_t>(~data.size()),
                static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    // The CRC covers everything from 0x19 to the last data byte, so it is computed before anything
    // else is appended. It goes in low byte first, and the end byte 0x03 stays outside it.
    const std::uint16_t crc = frame::computeFrameCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(0x03);
    return frame;
}

// The reply is used for one poll only, so each call stands for one event. Events queued by several
// calls are expected to arrive in the order of the calls.
void queueEvent(sim::Simulator& sim, const std::string& text) {
    sim::Fault fault;
    fault.rawReply = pollingReply(text);
    fault.times = 1;
    sim.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuPolling}, fault);
}

std::vector<std::string> watchArgs(std::uint16_t port) {
    return {"--host",        "127.0.0.1", "--tcp-port",    std::to_string(port),
            "gcu",           "events",    "watch",         "--json",
            "--interval",    "50",        "--backoff-min", "50",
            "--backoff-max", "400",       "--timeout",     "300"};
}

TEST_F(CliTest, WatchStopsOnSigintAndSigterm) {
    for (const int signal : {SIGINT, SIGTERM}) {
        Child watch(watchArgs(gcuPort_));
        ASSERT_TRUE(watch.waitForStderr("watching unit 1"));
        watch.signal(signal);
        EXPECT_EQ(watch.finish(), 128 + signal);
        EXPECT_NE(watch.err.find("stopped"), std::string::npos) << watch.err;
        // The JSON stream ends with the error line of the interruption.
        const std::size_t lastLine = watch.out.rfind('\n', watch.out.size() - 2);
        const Json last =
            Json::parse(watch.out.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
        EXPECT_EQ(last["error"]["name"], "interrupted") << watch.out;
        EXPECT_EQ(last["error"]["code"], 128 + signal) << watch.out;
    }
}

TEST_F(CliTest, WatchReopensAfterTheTerminalComesBack) {
    Child watch(watchArgs(gcuPort_));
    ASSERT_TRUE(watch.waitForStderr("watching unit 1"));

    // The terminal goes away: the watch says so and keeps trying to reopen.
    sim_.stop();
    ASSERT_TRUE(watch.waitForStderr("closing the channel")) << watch.err;
    ASSERT_TRUE(watch.waitForStderr("reopen failed")) << watch.err;

    // It comes back on the same port: the watch reopens and goes on.
    const std::size_t before = watch.err.size();
    ASSERT_EQ(sim_.listenTcp("127.0.0.1", gcuPort_, sim::Family::Gcu), gcuPort_);
    ASSERT_TRUE(watch.waitForStderr("channel reopened", before)) << watch.err;

    watch.signal(SIGINT);
    EXPECT_EQ(watch.finish(), 130);
}

TEST_F(CliTest, WatchPrintsOneJsonLinePerEvent) {
    queueEvent(sim_, "FIRST");
    queueEvent(sim_, "SECOND");
    Child watch(watchArgs(gcuPort_));
    ASSERT_TRUE(watch.waitForStderr("watching unit 1"));
    const bool seen =
        watch.waitUntil([&] { return watch.out.find("SECOND") != std::string::npos; });
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 143);
    ASSERT_TRUE(seen) << watch.err;
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t end; (end = watch.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const Json line = Json::parse(watch.out.substr(start, end - start));
        if (line.contains("error")) continue;  // the interruption's line ends the stream
        EXPECT_EQ(line["terminal"], "gcu:1@127.0.0.1:" + std::to_string(gcuPort_));
        texts.push_back(line["text"]);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"FIRST", "SECOND"}));
}

}  // namespace
}  // namespace cynor::clitest
