// End to end: the simulator's terminals, the built gateway, a real mosquitto broker and a real
// subscriber. Every record a terminal hands over is stored once, in order, and arrives at the
// subscriber at least once, in per-terminal order, through broker outages, a killed gateway and
// a terminal that goes away.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <sstream>

#include "fleet.h"

namespace cynor::gateway::test {
namespace {

class Delivery : public ::testing::Test {
protected:
    Delivery()
        : fleet_({{"door-1", true, 1, "", 0},
                  {"door-2", true, 2, "", 0},
                  {"clock-1", false, 1, "", 0}}),
          broker_(dir_.path()) {
        writeFile(dir_ / "gateway.toml", fleet_.config(store(), broker_.port()));
    }

    void SetUp() override { CYNOR_REQUIRE_BROKER_TOOLS(); }

    std::filesystem::path store() const { return dir_ / "store.db"; }

    void injectAll(int count) {
        for (const char* name : {"door-1", "door-2", "clock-1"}) fleet_.inject(name, count);
    }

    // Every terminal's records, 1 to what was injected, are in the store once each, in order.
    bool storedAll() const {
        const auto stored = storedSequences(store());
        for (const char* name : {"door-1", "door-2", "clock-1"}) {
            const auto found = stored.find(name);
            const int expected = const_cast<Fleet&>(fleet_).terminal(name).injected;
            if (expected == 0) continue;
            if (found == stored.end() || static_cast<int>(found->second.size()) != expected) {
                return false;
            }
        }
        return true;
    }

    // The subscriber has every record of every terminal, first arrivals in order, with the
    // texts in the order they were injected.
    ::testing::AssertionResult subscriberHasAll(const Subscriber& subscriber) {
        const auto messages = subscriber.messages();
        for (const auto& [leaf, names] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"event", {"door-1", "door-2"}}, {"log", {"clock-1"}}}) {
            const auto arrivals = recordsByTerminal(messages, leaf);
            for (const auto& name : names) {
                const FleetTerminal& terminal = fleet_.terminal(name);
                const auto found = arrivals.find(name);
                if (found == arrivals.end())
                    return ::testing::AssertionFailure() << name << ": none";
                if (!firstArrivalsAreOneTo(found->second.sequences, terminal.injected)) {
                    return ::testing::AssertionFailure()
                           << name << ": " << found->second.sequences.size() << " arrivals, "
                           << terminal.injected << " injected";
                }
                for (const auto& document : found->second.documents) {
                    const long long n = document["sequence"];
                    const std::string key = terminal.gcu ? "text" : "card";
                    if (document[key] != eventText(terminal, static_cast<int>(n))) {
                        return ::testing::AssertionFailure()
                               << name << " sequence " << n << " carries " << document[key];
                    }
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    bool subscriberEventually(const Subscriber& subscriber,
                              std::chrono::milliseconds patience = 20s) {
        return eventually([&] { return static_cast<bool>(subscriberHasAll(subscriber)); },
                          patience);
    }

    TempFolder dir_;
    Fleet fleet_;
    Broker broker_;
};

TEST_F(Delivery, EveryRecordIsStoredOnceAndArrivesInOrderWithTheTerminalStatuses) {
    Subscriber subscriber(dir_.path(), broker_.port(), "cynor/#", "sub-all");
    ASSERT_TRUE(subscriber.waitSubscribed());
    GatewayProcess gateway(dir_.path(), dir_ / "gateway.toml");
    injectAll(5);
    gateway.start();
    for (int round = 0; round < 4; ++round) {
        injectAll(7);
        std::this_thread::sleep_for(150ms);
    }
    ASSERT_TRUE(eventually([&] { return storedAll(); }, 20s));
    ASSERT_TRUE(subscriberEventually(subscriber)) << subscriberHasAll(subscriber).message();
    ASSERT_TRUE(eventually([&] { return unpublishedCount(store()) == 0; }, 10s));
    const auto stored = storedSequences(store());
    for (const auto& [name, sequences] : stored) {
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            EXPECT_EQ(sequences[i], static_cast<long long>(i + 1)) << name;
        }
    }
    // The documents are the tool's records with the gateway's additions.
    const auto events = recordsByTerminal(subscriber.messages(), "event");
    const auto logs = recordsByTerminal(subscriber.messages(), "log");
    const auto& event = events.at("door-1").documents.front();
    for (const char* key : {"terminal", "sequence", "time", "flagBit", "flagLow", "flagHigh",
                            "codeA", "codeB", "text", "kind", "receivedAt", "raw"}) {
        EXPECT_TRUE(event.contains(key)) << key << " in " << event;
    }
    EXPECT_EQ(event["time"], "2027-01-02T03:00:01");
    const auto& entry = logs.at("clock-1").documents.front();
    for (const char* key : {"terminal", "sequence", "time", "code", "flag", "card", "cardRaw",
                            "cardForm", "node", "kind", "receivedAt", "raw"}) {
        EXPECT_TRUE(entry.contains(key)) << key << " in " << entry;
    }
    EXPECT_EQ(entry["node"], 1);
    EXPECT_EQ(lastOn(subscriber.messages(), "cynor/test/door-1/status")["state"], "online");
    EXPECT_EQ(lastOn(subscriber.messages(), "cynor/test/gateway/gw-test/status")["state"],
              "online");

    EXPECT_EQ(gateway.stop(SIGTERM), 0);
    ASSERT_TRUE(eventually(
        [&] {
            return lastOn(subscriber.messages(), "cynor/test/gateway/gw-test/status")["cause"] ==
                   "gateway stopped";
        },
        5s));
    const auto status = lastOn(subscriber.messages(), "cynor/test/clock-1/status");
    EXPECT_EQ(status["state"], "offline");
    EXPECT_EQ(status["cause"], "gateway stopped");
    EXPECT_TRUE(status["lastSeen"].is_string());
    // The orderly stop sends no last will.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(lastOn(subscriber.messages(), "cynor/test/gateway/gw-test/status")["cause"],
              "gateway stopped");
    const std::string log = gateway.errors();
    for (const char* line : {"started", "broker up", "terminal door-1 up", "stopped"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
}

TEST_F(Delivery, ABrokerOutageGrowsTheBacklogWhichIsPublishedInOrderOnReconnect) {
    Subscriber subscriber(dir_.path(), broker_.port(), "cynor/+/+/+", "sub-outage");
    ASSERT_TRUE(subscriber.waitSubscribed());
    GatewayProcess gateway(dir_.path(), dir_ / "gateway.toml");
    gateway.start();
    injectAll(4);
    ASSERT_TRUE(subscriberEventually(subscriber));
    ASSERT_TRUE(eventually([&] { return unpublishedCount(store()) == 0; }, 10s));

    broker_.stop();
    injectAll(12);
    ASSERT_TRUE(eventually([&] { return storedAll(); }, 20s));
    EXPECT_EQ(unpublishedCount(store()), 36);
    EXPECT_TRUE(
        eventually([&] { return gateway.errors().find("broker down") != std::string::npos; }, 5s));
    broker_.start();
    injectAll(3);
    ASSERT_TRUE(subscriberEventually(subscriber, 30s)) << subscriberHasAll(subscriber).message();
    ASSERT_TRUE(eventually([&] { return unpublishedCount(store()) == 0; }, 10s));
    EXPECT_EQ(gateway.stop(SIGTERM), 0);
    // On reconnect the gateway says how much it has to publish.
    const std::string log = gateway.errors();
    const auto up = log.find("broker up", log.find("broker down"));
    ASSERT_NE(up, std::string::npos) << log;
    const auto backlog = log.find("backlog ", up);
    ASSERT_NE(backlog, std::string::npos) << log;
    EXPECT_GE(std::stoi(log.substr(backlog + 8)), 36) << log;
}

TEST_F(Delivery, AKilledGatewayRestartsWhereItStoodAndPublishesWhatWasNotAcknowledged) {
    Subscriber subscriber(dir_.path(), broker_.port(), "cynor/#", "sub-kill");
    ASSERT_TRUE(subscriber.waitSubscribed());
    GatewayProcess gateway(dir_.path(), dir_ / "gateway.toml");
    gateway.start();
    injectAll(6);
    ASSERT_TRUE(subscriberEventually(subscriber));
    // Killed between polls: the broker sends the last will.
    EXPECT_EQ(gateway.stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(eventually(
        [&] {
            return lastOn(subscriber.messages(), "cynor/test/gateway/gw-test/status")["cause"] ==
                   "connection lost";
        },
        20s));

    // Killed again with records stored but not acknowledged, the broker being away.
    gateway.start();
    injectAll(4);
    ASSERT_TRUE(eventually([&] { return storedAll(); }, 20s));
    broker_.stop();
    injectAll(5);
    ASSERT_TRUE(eventually([&] { return storedAll(); }, 20s));
    EXPECT_EQ(gateway.stop(SIGKILL), 128 + SIGKILL);
    EXPECT_GE(unpublishedCount(store()), 15);

    injectAll(5);  // collected by the next run
    broker_.start();
    gateway.start();
    injectAll(4);
    ASSERT_TRUE(eventually([&] { return storedAll(); }, 20s));
    ASSERT_TRUE(subscriberEventually(subscriber, 30s)) << subscriberHasAll(subscriber).message();
    // Neither repeated nor skipped in the store: the node log walk went on from its position.
    for (const auto& [name, sequences] : storedSequences(store())) {
        EXPECT_EQ(static_cast<int>(sequences.size()), fleet_.terminal(name).injected) << name;
    }
    ASSERT_TRUE(eventually([&] { return unpublishedCount(store()) == 0; }, 10s));
    EXPECT_EQ(gateway.stop(SIGTERM), 0);
}

TEST_F(Delivery, KillsAtAnyMomentNeverRepeatOrReorderAndLoseAtMostTheReplyInFlight) {
    GatewayProcess gateway(dir_.path(), dir_ / "gateway.toml");
    gateway.start();
    // Killed at moments that fall anywhere in the poll cycle, while events keep coming.
    const int kills = 6;
    for (int kill = 0; kill < kills; ++kill) {
        injectAll(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(37 + 61 * kill));
        EXPECT_EQ(gateway.stop(SIGKILL), 128 + SIGKILL);
        gateway.start();
    }
    injectAll(3);
    const int gcuInjected = fleet_.terminal("door-1").injected;
    // Everything the terminals still hold is collected by the last run.
    ASSERT_TRUE(eventually(
        [&] {
            return fleet_.simulator().gcu(1).pendingEvents() == 0 &&
                   fleet_.simulator().gcu(2).pendingEvents() == 0 &&
                   static_cast<int>(storedSequences(store())["clock-1"].size()) ==
                       fleet_.terminal("clock-1").injected;
        },
        20s));
    EXPECT_EQ(gateway.stop(SIGTERM), 0);

    // The node log: nothing leaves the terminal, so every entry is stored exactly once.
    std::map<std::string, std::vector<std::string>> texts;
    const RunResult exported =
        runGatewayProgram(dir_.path(), {"export", "--config", (dir_ / "gateway.toml").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::istringstream lines(exported.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto document = nlohmann::json::parse(line);
        const std::string terminal = document["terminal"];
        texts[terminal].push_back(document[terminal == "clock-1" ? "card" : "text"]);
    }
    std::vector<std::string> entries;
    for (int n = 1; n <= fleet_.terminal("clock-1").injected; ++n) {
        entries.push_back(eventText(fleet_.terminal("clock-1"), n));
    }
    EXPECT_EQ(texts["clock-1"], entries);
    // GCU events: in order, never twice; only a reply a kill caught between the terminal's
    // answer and the commit can be missing, at most one per kill and terminal.
    for (const char* name : {"door-1", "door-2"}) {
        const FleetTerminal& terminal = fleet_.terminal(name);
        std::vector<int> numbers;
        for (const auto& text : texts[name]) {
            numbers.push_back(std::stoi(text.substr(text.find('#') + 1)));
        }
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << name;
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << name;
        const int missing = gcuInjected - static_cast<int>(numbers.size());
        RecordProperty(std::string("missing_") + name, missing);
        EXPECT_GE(missing, 0) << name;
        EXPECT_LE(missing, kills * 3)
            << name << ": " << missing << " missing of " << terminal.injected;
    }
}

TEST_F(Delivery, ATerminalThatGoesAwayIsReopenedAndTheOthersCarryOn) {
    Subscriber subscriber(dir_.path(), broker_.port(), "cynor/#", "sub-away");
    ASSERT_TRUE(subscriber.waitSubscribed());
    GatewayProcess gateway(dir_.path(), dir_ / "gateway.toml");
    gateway.start();
    injectAll(3);
    ASSERT_TRUE(subscriberEventually(subscriber));

    fleet_.goAway();
    ASSERT_TRUE(eventually(
        [&] {
            const auto status = lastOn(subscriber.messages(), "cynor/test/door-1/status");
            return status.is_object() && status["state"] != "online";
        },
        10s));
    const auto down = lastOn(subscriber.messages(), "cynor/test/door-1/status");
    EXPECT_TRUE(down["cause"].is_string());
    EXPECT_TRUE(down["lastSeen"].is_string());
    std::this_thread::sleep_for(600ms);  // a few reopening attempts, doubling to 400 ms

    fleet_.comeBack();
    injectAll(4);
    ASSERT_TRUE(eventually(
        [&] {
            return lastOn(subscriber.messages(), "cynor/test/door-1/status")["state"] == "online";
        },
        10s));
    ASSERT_TRUE(subscriberEventually(subscriber)) << subscriberHasAll(subscriber).message();
    EXPECT_EQ(gateway.stop(SIGTERM), 0);
    EXPECT_NE(gateway.errors().find("terminal door-1 "), std::string::npos);
}

}  // namespace
}  // namespace cynor::gateway::test
