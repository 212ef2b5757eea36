// Commands over MQTT 5: a terminal takes only the commands its configuration lists, each
// answered on the request's response topic with its correlation data; anything else is refused
// with a reason.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "fleet.h"

namespace cynor::gateway::test {
namespace {

struct Answer {
    std::string correlation;
    nlohmann::json payload;
};

std::vector<Answer> request(const std::filesystem::path& dir, std::uint16_t port,
                            const nlohmann::json& requests) {
    const std::string script =
        (std::filesystem::path(CYNOR_GATEWAY_TEST_DIR) / "requester.py").string();
    Child child({"/usr/bin/python3", script, std::to_string(port), requests.dump()},
                dir / "requester.out", dir / "requester.err");
    EXPECT_EQ(child.wait(60s), 0) << readFile(dir / "requester.err");
    std::vector<Answer> out;
    std::istringstream lines(readFile(dir / "requester.out"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto answer = nlohmann::json::parse(line, nullptr, false);
        if (answer.is_object()) {
            out.push_back(
                {answer["correlation"],
                 nlohmann::json::parse(answer["payload"].get<std::string>(), nullptr, false)});
        } else {
            out.push_back({"", nullptr});
        }
    }
    return out;
}

nlohmann::json call(const std::string& terminal, const std::string& name,
                    const std::string& payload, const std::string& correlation) {
    return {{"topic", "cynor/test/" + terminal + "/cmd/" + name},
            {"payload", payload},
            {"correlation", correlation}};
}

TEST(Commands, EnabledCommandsRunAndAnswerWithTheCorrelationOthersAreRefused) {
    CYNOR_REQUIRE_BROKER_TOOLS();
    TempFolder dir;
    Fleet fleet({{"door-1", true, 1,
                  "commands = [\"info-read\", \"clock-set\", \"door-open\", \"user-upload\"]\n", 0},
                 {"door-2", true, 2, "", 0},
                 {"clock-1", false, 1, "commands = [\"clock-set\"]\n", 0}});
    Broker broker(dir.path());
    writeFile(dir / "gw.toml", fleet.config(dir / "store.db", broker.port()));
    GatewayProcess gateway(dir.path(), dir / "gw.toml");
    gateway.start();
    ASSERT_TRUE(
        eventually([&] { return gateway.errors().find("broker up") != std::string::npos; }, 15s));
    std::this_thread::sleep_for(200ms);  // its subscriptions are in place

    const auto answers = request(
        dir.path(), broker.port(),
        nlohmann::json::array(
            {call("door-1", "info-read", "", "c1"),
             call("door-1", "clock-set", R"({"time": "2027-03-04T05:06:07"})", "c2"),
             call("door-1", "door-open", "{}", "c3"),
             call("door-1", "user-upload",
                  R"({"users": [{"id": "U1", "value": 7, "name": "Ann"}, {"id": "U2"}]})", "c4"),
             call("door-2", "door-open", "", "c5"), call("door-1", "reboot", "", "c6"),
             call("door-1", "clock-set", "not json", "c7"),
             call("door-1", "clock-set", R"({"time": "2027-13-01T00:00:00"})", "c8"),
             call("door-1", "user-upload", R"({"users": [{"id": "much-too-long-id"}]})", "c9"),
             call("clock-1", "clock-set", R"({"time": "2027-03-04T05:06:07"})", "c10")}));
    ASSERT_EQ(answers.size(), 10u);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].correlation, "c" + std::to_string(i + 1));
    }
    const auto ok = [&](int i) {
        return answers[static_cast<std::size_t>(i)].payload.value("ok", false);
    };
    const auto error = [&](int i) {
        return answers[static_cast<std::size_t>(i)].payload.value("error", std::string());
    };
    EXPECT_TRUE(ok(0)) << answers[0].payload;
    EXPECT_TRUE(answers[0].payload.contains("clock"));
    EXPECT_TRUE(ok(1)) << answers[1].payload;
    const auto clock = fleet.simulator().gcu(1).clock();  // BCD: YY MM DD weekday hh mm ss
    EXPECT_EQ(clock[0], 0x27);
    EXPECT_EQ(clock[1], 0x03);
    EXPECT_EQ(clock[2], 0x04);
    EXPECT_EQ(clock[4], 0x05);
    EXPECT_EQ(clock[5], 0x06);
    EXPECT_TRUE(ok(2)) << answers[2].payload;
    EXPECT_EQ(fleet.simulator().gcu(1).remoteOpenings(), 1);
    EXPECT_TRUE(ok(3)) << answers[3].payload;
    EXPECT_EQ(fleet.simulator().gcu(1).users().size(), 2u);
    EXPECT_FALSE(ok(4));
    EXPECT_EQ(error(4), "command 'door-open' is not enabled for terminal 'door-2'");
    EXPECT_EQ(fleet.simulator().gcu(2).remoteOpenings(), 0);
    EXPECT_EQ(error(5), "unknown command 'reboot'");
    EXPECT_EQ(error(6), "the request must be a JSON object");
    EXPECT_NE(error(7).find("\"time\""), std::string::npos);
    EXPECT_NE(error(8).find("users[0]"), std::string::npos);
    EXPECT_TRUE(ok(9)) << answers[9].payload;
    EXPECT_EQ(gateway.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace cynor::gateway::test
