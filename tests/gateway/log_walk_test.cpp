// The stored-log walk of a node terminal against the simulator over loopback TCP: each round
// brings exactly the entries appended since the last, across log addresses and their carries,
// in both card modes; a walk resumed from a stored position neither repeats nor skips.
#include "log_walk.h"

#include <gtest/gtest.h>

#include "fleet.h"
#include "terminal_source.h"

namespace cynor::gateway::test {
namespace {

class LogWalk : public ::testing::TestWithParam<bool> {
protected:
    LogWalk() : fleet_({{"clock-1", false, 1, "", 0}}) {
        config_.name = "clock-1";
        config_.family = Family::Node;
        config_.host = "127.0.0.1";
        config_.port = fleet_.port();
        config_.node = 1;
        config_.compressedLog = GetParam();
        config_.pacing = Pacing::Reply;
        config_.gapMs = 0;
        fleet_.simulator().node(1).setLogMode(GetParam() ? cynor::sim::NodeLog::Mode::Compressed
                                                         : cynor::sim::NodeLog::Mode::Uncompressed);
        source_ = std::make_unique<TerminalSource>(config_, 0);
        source_->open();
    }

    // One round from the position; returns the cards stored, in order.
    std::vector<std::string> round(LogPosition& position, int maxReads = 64) {
        std::vector<std::string> cards;
        const LogReader read = [this](int address, std::vector<std::uint8_t>& carry) {
            return source_->readLogRecords(address, carry);
        };
        const LogCommit commit = [&](std::vector<CollectedRecord> records, const LogPosition& at) {
            for (const auto& record : records) {
                cards.push_back(record.fields[GetParam() ? "card" : "cardRaw"].get<std::string>());
                EXPECT_TRUE(record.dateTime.has_value());
            }
            stored_.push_back(at);
        };
        const WalkRound result = walkLogRound(position, read, commit, maxReads);
        position = result.position;
        restarted_ = result.restarted;
        return cards;
    }

    // The cards the fleet made, from..to (1-based), as the terminal reports them.
    std::vector<std::string> expected(int from, int to) const {
        std::vector<std::string> out;
        for (int n = from; n <= to; ++n) {
            std::string digits = std::to_string(100000 + n);
            if (!GetParam()) {
                // Uncompressed mode hands the raw card bytes over, shown as hex pairs.
                std::vector<std::string> pairs;
                for (std::size_t d = 0; d < digits.size(); d += 2) {
                    pairs.push_back(digits.substr(d, 1) +
                                    (d + 1 < digits.size() ? digits.substr(d + 1, 1) : "F"));
                }
                // The library's record keeps no count of card bytes: trailing zero bytes read
                // as its padding.
                while (!pairs.empty() && pairs.back() == "00") pairs.pop_back();
                digits.clear();
                for (const auto& pair : pairs) digits += (digits.empty() ? "" : " ") + pair;
            }
            out.push_back(digits);
        }
        return out;
    }

    Fleet fleet_;
    TerminalConfig config_;

public:
    static std::string firstDifference(const std::vector<std::string>& got,
                                       const std::vector<std::string>& want) {
        for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
            const std::string a = i < got.size() ? got[i] : "(none)";
            const std::string b = i < want.size() ? want[i] : "(none)";
            if (a != b) return "at " + std::to_string(i) + ": " + a + " instead of " + b;
        }
        return "none";
    }

protected:
    std::unique_ptr<TerminalSource> source_;
    std::vector<LogPosition> stored_;
    bool restarted_ = false;
};

TEST_P(LogWalk, EachRoundBringsTheNewEntriesAcrossAddressesAndCarries) {
    LogPosition position;
    EXPECT_TRUE(round(position).empty());  // an empty log
    int made = 0;
    // Batches of sizes that end inside entries, on page edges and across several pages.
    for (const int batch : {1, 2, 20, 1, 40, 3}) {
        fleet_.inject("clock-1", batch);
        const auto got = round(position);
        const auto want = expected(made + 1, made + batch);
        EXPECT_EQ(got, want) << "after " << made << ": " << firstDifference(got, want);
        made += batch;
        EXPECT_TRUE(round(position).empty()) << "a round with nothing new stores nothing";
    }
    EXPECT_GT(position.address, 2);
}

TEST_P(LogWalk, AWalkResumedFromAnyStoredPositionNeitherRepeatsNorSkips) {
    fleet_.inject("clock-1", 50);
    LogPosition position;
    // At most two reads a round, so that positions fall in the middle of the log.
    std::vector<std::string> all;
    for (int i = 0; i < 6; ++i) {
        const auto cards = round(position, 2);
        all.insert(all.end(), cards.begin(), cards.end());
    }
    ASSERT_EQ(all, expected(1, 50));
    fleet_.inject("clock-1", 15);
    // Positions that were committed, resumed as a restarted gateway would, go on exactly after
    // what was stored with them: one inside the first address, others after address changes.
    std::vector<LogPosition> positions = stored_;
    ASSERT_GE(positions.size(), 3u);
    positions = {positions[0], positions[positions.size() / 2], positions.back()};
    int checked = 0;
    for (const LogPosition& at : positions) {
        LogPosition resumed = at;
        std::vector<std::string> rest;
        for (int i = 0; i < 40; ++i) {
            const auto cards = round(resumed);
            if (cards.empty()) break;
            rest.insert(rest.end(), cards.begin(), cards.end());
        }
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), expected(65, 65).front());
        // Nothing repeated: the entries after the position run without gaps up to the last.
        const auto want = expected(66 - static_cast<int>(rest.size()), 65);
        EXPECT_EQ(rest, want) << firstDifference(rest, want);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST_P(LogWalk, ALogEmptiedOnTheTerminalIsWalkedFromTheStartAgain) {
    fleet_.inject("clock-1", 30);
    LogPosition position;
    EXPECT_EQ(round(position).size(), 30u);
    fleet_.simulator().node(1).setLogMode(GetParam() ? cynor::sim::NodeLog::Mode::Uncompressed
                                                     : cynor::sim::NodeLog::Mode::Compressed);
    fleet_.simulator().node(1).setLogMode(GetParam() ? cynor::sim::NodeLog::Mode::Compressed
                                                     : cynor::sim::NodeLog::Mode::Uncompressed);
    fleet_.inject("clock-1", 35);  // more than were stored, written anew from address 0
    EXPECT_TRUE(round(position).empty());
    EXPECT_TRUE(restarted_);
    EXPECT_EQ(position, LogPosition{});
    EXPECT_EQ(round(position), expected(31, 65));
}

INSTANTIATE_TEST_SUITE_P(CardModes, LogWalk, ::testing::Values(true, false), [](const auto& info) {
    return info.param ? "compressed" : "uncompressed";
});

}  // namespace
}  // namespace cynor::gateway::test
