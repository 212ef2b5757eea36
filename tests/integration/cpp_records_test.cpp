// The C++ layer refuses records that cannot be right for the model asked for (the events are
// gone from the terminal by then, but nothing invented is handed out) or, in the forms that keep
// every record, hands each one back with its mismatch; and it dumps block by block into memory
// with progress, a stop and the way a dump ended.
#include <gtest/gtest.h>

#include "cynor.hpp"
#include "simulator.h"
#include "support/frame_bytes.h"
#include "support/simulator_fixture.h"
#include "support/temp_folder.h"

namespace {

using cynor::Bytes;
using cynor::Channel;
using cynor::DumpEnd;
using cynor::DumpStore;
using cynor::GcuTerminal;
using cynor::MismatchError;
using cynor::Model;
namespace sim = cynor::sim;

// 2024-03-15 13:45:09 packed.
constexpr std::uint32_t kTimestamp = 0x60DEDB49;

class CppRecords : public cynor::test::SimulatorChannelsFixture {
protected:
    void queueEvents(sim::GcuModel model, int count) {
        sim_.gcu(1).setModel(model);
        for (int i = 0; i < count; ++i) {
            sim_.gcu(1).injectEvent({kTimestamp + static_cast<std::uint32_t>(i), 0x05, 0x3, 0x4,
                                     "1000000" + std::to_string(i)});
        }
    }
};

TEST_F(CppRecords, EventsOfTheRightModelCarryTheirTime) {
    for (const auto& [simModel, model] : {std::pair{sim::GcuModel::Qel412, Model::QEL412},
                                          std::pair{sim::GcuModel::Qel437, Model::QEL437}}) {
        queueEvents(simModel, 3);
        const auto events = GcuTerminal(gcuChannel_, 1, model).pollEvents();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].time.isoText(), "2024-03-15T13:45:09");
        EXPECT_EQ(events[2].time.isoText(), "2024-03-15T13:45:11");
        EXPECT_EQ(events[0].time.weekday, 5);  // a Friday
        EXPECT_EQ(events[1].text, "10000001");
    }
}

// The other model's layout: refused, naming the model.
TEST_F(CppRecords, AWrongModelPollIsRefusedNotPrinted) {
    struct Case {
        const char* name;
        sim::GcuModel terminal;
        Model asked;
        const char* modelNamed;
    };
    const Case cases[] = {
        {"412 asked of a 437 terminal", sim::GcuModel::Qel437, Model::QEL412, "QEL412"},
        {"437 asked of a 412 terminal", sim::GcuModel::Qel412, Model::QEL437, "QEL437"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queueEvents(c.terminal, 2);
        try {
            const auto events = GcuTerminal(gcuChannel_, 1, c.asked).pollEvents();
            ADD_FAILURE() << "decoded " << events.size() << " events, the first dated "
                          << (events.empty() ? "-" : events[0].time.text());
        } catch (const MismatchError& error) {
            EXPECT_EQ(error.model(), c.modelNamed);
            EXPECT_NE(std::string(error.what()).find(c.modelNamed), std::string::npos)
                << error.what();
            EXPECT_NE(error.operation().find("PollingData"), std::string::npos);
        }
    }
}

// A node terminal answers a GCU poll with its own polling reply, whose bytes are no GCU events
// even when it announces none: refused by both forms, since there is no record to keep.
TEST_F(CppRecords, APollANodeTerminalAnswersIsRefusedEvenWithNothingLogged) {
    for (const Model model : {Model::QEL412, Model::QEL437}) {
        SCOPED_TRACE(cynor::modelName(model));
        const GcuTerminal terminal(nodeChannel_, 1, model);
        EXPECT_THROW(terminal.pollEvents(), MismatchError);
        try {
            const auto records = terminal.pollEventRecords();
            ADD_FAILURE() << records.size() << " records kept";
        } catch (const MismatchError& error) {
            EXPECT_NE(error.cause().find("the reply of 21 bytes does not fit"), std::string::npos)
                << error.cause();
        }
    }
}

TEST_F(CppRecords, ImpossibleDatesInAReplyAreRefused) {
    // A 412 event whose timestamp word is 0: 2000-00-00 00:00:00.
    const Bytes data{1, 0, 0, 0, 0, 0x01, 0x12, 'X', 0};
    sim::Fault fault;
    fault.rawReply = cynor::test::shortReply(sim::kGcuPolling, 0x00, data);
    fault.times = 1;
    sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuPolling}, fault);
    EXPECT_THROW(GcuTerminal(gcuChannel_, 1).pollEvents(), MismatchError);
}

// ---- every record kept: the forms for hosts that store what the terminal handed over

TEST_F(CppRecords, AWrongModelPollKeepsEveryEventWithItsMismatch) {
    queueEvents(sim::GcuModel::Qel437, 2);
    const auto records = GcuTerminal(gcuChannel_, 1, Model::QEL412).pollEventRecords();
    ASSERT_EQ(records.size(), 2u);
    for (const cynor::CheckedEvent& record : records) {
        EXPECT_FALSE(record.ok());
        ASSERT_TRUE(record.mismatch.has_value());
        EXPECT_EQ(record.mismatch->model(), "QEL412");
        EXPECT_EQ(record.mismatch->operation(), "vqQEL412PollingData");
        EXPECT_EQ(record.bytes().size(), sizeof(CYNOREventRecord));
        EXPECT_EQ(record.bytes().data(), reinterpret_cast<const std::uint8_t*>(&record.raw));
    }
    // The terminal let go of them with that reply: these records are all that is left.
    EXPECT_TRUE(GcuTerminal(gcuChannel_, 1, Model::QEL437).pollEvents().empty());
}

TEST_F(CppRecords, AnImpossibleDateLeavesTheOtherEventsOfAReplyChecked) {
    // Two 412 events of 8 bytes: 2024-03-15 13:45:09, then timestamp word 0.
    Bytes data{2};
    for (const std::uint32_t stamp : {kTimestamp, 0u}) {
        for (int b = 0; b < 4; ++b) data.push_back(static_cast<std::uint8_t>(stamp >> (8 * b)));
        data.insert(data.end(), {0x01, 0x12, 'A', 0});
    }
    sim::Fault fault;
    fault.rawReply = cynor::test::shortReply(sim::kGcuPolling, 0x00, data);
    fault.times = 1;
    sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuPolling}, fault);
    const auto records = GcuTerminal(gcuChannel_, 1).pollEventRecords();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0].ok());
    EXPECT_EQ(records[0].value->time.isoText(), "2024-03-15T13:45:09");
    EXPECT_EQ(records[0].value->text, "A");
    EXPECT_FALSE(records[1].ok());
    EXPECT_NE(records[1].mismatch->cause().find("'20000000 000000' is not a real date and time"),
              std::string::npos)
        << records[1].mismatch->cause();
    EXPECT_EQ(std::string(records[1].raw.Text), "A");
}

TEST_F(CppRecords, ALogEntryWithAnImpossibleTimeIsKeptAndTheWalkGoesOn) {
    const cynor::NodeTerminal node(nodeChannel_, 1);
    // Three entries, the second stamped with timestamp word 0 (2000/00/00 00:00:00).
    for (const std::uint32_t stamp : {kTimestamp, 0u, kTimestamp + 1}) {
        ASSERT_TRUE(sim_.node(1).recordTransaction(0x01, stamp, {0x12, 0x34}));
    }
    const auto expectKept = [](const std::vector<cynor::CheckedLogRecord>& entries) {
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[0].ok());
        EXPECT_TRUE(entries[2].ok());
        ASSERT_FALSE(entries[1].ok());
        EXPECT_EQ(entries[1].mismatch->model(), "node terminal");
        EXPECT_EQ(entries[2].value->time.isoText(), "2024-03-15T13:45:10");
        EXPECT_EQ(entries[1].bytes().size(), sizeof(CYNORTextLogRecord));
    };
    expectKept(node.pollLogRecords(true));
    EXPECT_THROW(node.readWholeLog(true), MismatchError);
    expectKept(node.readWholeLogEntries(true));
    // The kept form passes the page's carry on; the refusing form leaves it as it was, as it
    // says for every throw.
    Bytes carried;
    expectKept(node.readLogEntries(0, true, carried));
    EXPECT_FALSE(carried.empty());
    Bytes carry;
    EXPECT_THROW(node.readLogRecords(0, true, carry), MismatchError);
    EXPECT_TRUE(carry.empty());
}

// ---- dumps block by block

class CppDumps : public CppRecords {
protected:
    void SetUp() override {
        CppRecords::SetUp();
        gcuChannel_.setPacing(cynor::Pacing::Reply);
        for (std::size_t i = 0; i < store_.size(); ++i) {
            store_[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        sim_.gcu(1).setStore(sim::GcuStore::File, store_);
        sim_.gcu(1).setDumpBlockSize(100);
    }
    Bytes store_ = Bytes(1000);
};

TEST_F(CppDumps, InMemoryHoldsWhatTheFileExportWrites) {
    const GcuTerminal gcu(gcuChannel_, 1);
    std::vector<cynor::DumpProgress> seen;
    const cynor::DumpedStore dumped = gcu.dumpToMemory(DumpStore::File, [&](const auto& progress) {
        seen.push_back(progress);
        return true;
    });
    EXPECT_TRUE(dumped.outcome.complete());
    EXPECT_EQ(dumped.bytes, store_);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0].blocks, 1u);
    EXPECT_EQ(seen[0].bytes, 100u);
    EXPECT_EQ(seen.back().bytes, 1000u);
    EXPECT_EQ(dumped.outcome.progress.bytes, 1000u);

    const cynor::test::TempFolder folder("cynor-cpp-dump");
    gcu.dumpFile(folder.file("file.bin"));
    EXPECT_EQ(cynor::test::readBytes(folder.file("file.bin")), dumped.bytes);
}

TEST_F(CppDumps, AProgressFunctionStopsAfterItsBlock) {
    const GcuTerminal gcu(gcuChannel_, 1);
    const auto dumped = gcu.dumpToMemory(DumpStore::File,
                                         [](const cynor::DumpProgress& p) { return p.blocks < 3; });
    EXPECT_EQ(dumped.outcome.end, DumpEnd::Stopped);
    EXPECT_EQ(dumped.bytes, Bytes(store_.begin(), store_.begin() + 300));
}

TEST_F(CppDumps, AFailingBlockEndsTheDumpAndSaysWhy) {
    sim::Fault silence;
    silence.silent = true;
    // The start and three blocks answer; the fourth block request meets silence.
    const GcuTerminal gcu(gcuChannel_, 1, Model::QEL412, cynor::Milliseconds(50));
    int blocks = 0;
    const auto outcome = gcu.dump(
        DumpStore::File, [](cynor::ByteView) {},
        [&](const cynor::DumpProgress&) {
            if (++blocks == 3)
                sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuDump}, silence);
            return true;
        });
    EXPECT_EQ(outcome.end, DumpEnd::Failed);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->code(), CYNOR_E_TIMEOUT);
    EXPECT_EQ(outcome.progress.bytes, 300u);
}

TEST_F(CppDumps, AFailingStartThrows) {
    sim::Fault status;
    status.status = 4;
    sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuDump}, status);
    EXPECT_THROW(GcuTerminal(gcuChannel_, 1).dumpToMemory(DumpStore::EventLog), cynor::Error);
}

}  // namespace
