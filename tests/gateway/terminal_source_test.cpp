// What the gateway collects from a terminal over loopback TCP: every record the terminal handed
// over, a record whose time is not real (another model's event layout, an impossible log time
// stamp) kept with its raw bytes, "time" null and the mismatch, since the terminal has let go of
// it.
#include "terminal_source.h"

#include <gtest/gtest.h>

#include <memory>

#include "fleet.h"

namespace cynor::gateway::test {
namespace {

class TerminalSourceTest : public ::testing::Test {
protected:
    TerminalSourceTest() : fleet_({{"door-1", true, 1, "", 0}, {"clock-1", false, 2, "", 0}}) {}

    std::unique_ptr<TerminalSource> open(const std::string& name, Family family, int model = 412) {
        TerminalConfig config;
        config.name = name;
        config.family = family;
        config.host = "127.0.0.1";
        config.port = fleet_.port();
        config.unit = 1;
        config.node = 2;
        config.model = model;
        config.pacing = Pacing::Reply;
        config.gapMs = 0;
        config.timeout = Milliseconds(300);
        auto source = std::make_unique<TerminalSource>(config, 0);
        source->open();
        return source;
    }

    static void expectKeptWithoutTime(const CollectedRecord& record, std::size_t rawSize,
                                      const std::string& named) {
        EXPECT_FALSE(record.dateTime.has_value());
        EXPECT_TRUE(record.fields["time"].is_null());
        ASSERT_TRUE(record.fields["mismatch"].is_string());
        const std::string mismatch = record.fields["mismatch"].get<std::string>();
        EXPECT_NE(mismatch.find("is not a real date and time"), std::string::npos) << mismatch;
        EXPECT_NE(mismatch.find(named), std::string::npos) << mismatch;
        EXPECT_EQ(record.raw.size(), rawSize);
    }

    Fleet fleet_;
};

TEST_F(TerminalSourceTest, EventsOfTheOtherModelAreKeptWithTheirMismatch) {
    fleet_.simulator().gcu(1).setModel(sim::GcuModel::Qel437);
    fleet_.inject("door-1", 3);
    const auto kept = open("door-1", Family::Gcu, 412)->pollEvents();
    ASSERT_EQ(kept.size(), 3u);
    for (const CollectedRecord& record : kept) {
        EXPECT_EQ(record.kind, RecordKind::Event);
        EXPECT_EQ(record.fields["terminal"], "door-1");
        expectKeptWithoutTime(record, sizeof(CYNOREventRecord), "QEL412");
    }
    // Asked with the terminal's own model, the next events carry their time.
    fleet_.inject("door-1", 2);
    const auto checked = open("door-1", Family::Gcu, 437)->pollEvents();
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].dateTime, "2027-01-02T03:00:04");
    EXPECT_EQ(checked[1].fields["text"], "door-1#5");
    EXPECT_FALSE(checked[1].fields.contains("mismatch"));
}

TEST_F(TerminalSourceTest, ALogEntryWithAnImpossibleTimeIsKeptAndTheOthersChecked) {
    fleet_.inject("clock-1", 1);
    fleet_.simulator().node(2).recordTransaction(0x01, 0, {0x12, 0x34});  // 2000/00/00
    fleet_.inject("clock-1", 1);
    const auto source = open("clock-1", Family::Node);
    std::vector<std::uint8_t> carry;
    const auto records = source->readLogRecords(0, carry);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0].fields["card"], "200001");
    EXPECT_EQ((*records)[2].fields["card"], "200002");
    EXPECT_TRUE((*records)[2].dateTime.has_value());
    const CollectedRecord& kept = (*records)[1];
    EXPECT_EQ(kept.kind, RecordKind::Log);
    EXPECT_EQ(kept.fields["card"], "1234");
    EXPECT_EQ(kept.fields["node"], 2);
    expectKeptWithoutTime(kept, sizeof(CYNORTextLogRecord), "node terminal");
    // Past the end of the log memory there is nothing, and the carry stays as it was.
    std::vector<std::uint8_t> none{0x01};
    EXPECT_FALSE(source->readLogRecords(0x100, none).has_value());
    EXPECT_EQ(none, std::vector<std::uint8_t>{0x01});
}

}  // namespace
}  // namespace cynor::gateway::test
