// The store: per-terminal sequence numbers, the log position committed with its records,
// unpublished records in store order, and the export without a broker.
#include "store.h"

#include <gtest/gtest.h>

#include <sstream>

#include "export.h"
#include "gateway_fixture.h"

namespace cynor::gateway::test {
namespace {

CollectedRecord event(const std::string& text, std::optional<std::string> when) {
    CollectedRecord record;
    record.kind = RecordKind::Event;
    record.dateTime = when;
    record.fields = {{"terminal", "ignored"},
                     {"time", when ? nlohmann::ordered_json(*when) : nullptr},
                     {"flagBit", 1},
                     {"text", text}};
    record.raw = {0x32, 0x30, 0x00, 0xFF};
    return record;
}

TEST(Store, SequencesArePerTerminalAndAPositionIsCommittedWithItsRecords) {
    TempFolder dir;
    Store store((dir / "s.db").string(), true);
    store.commit(
        {Batch{"a", 1000, {event("a1", "2027-01-02T03:04:05"), event("a2", std::nullopt)}, {}},
         Batch{"b", 1000, {event("b1", "2027-01-02T03:04:06")}, {}}});
    const LogPosition position{3, {0x01, 0x02}, 7, {0xAA}};
    store.commit({Batch{"b", 2000, {event("b2", std::nullopt)}, position}});
    EXPECT_EQ(store.lastSequence("a"), 2);
    EXPECT_EQ(store.lastSequence("b"), 2);
    EXPECT_EQ(store.logPosition("b"), position);
    EXPECT_FALSE(store.logPosition("a"));

    const auto pending = store.unpublished(0, 10);
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[1].terminal, "a");
    EXPECT_EQ(pending[1].sequence, 2);
    EXPECT_TRUE(pending[1].dateTime.empty());
    const auto document = nlohmann::json::parse(pending[3].document);
    EXPECT_EQ(document["terminal"], "b");
    EXPECT_EQ(document["sequence"], 2);
    EXPECT_EQ(document["kind"], "event");
    EXPECT_TRUE(document["time"].is_null());
    EXPECT_EQ(document["text"], "b2");
    EXPECT_EQ(document["raw"], "323000ff");
    EXPECT_EQ(document["receivedAt"], "1970-01-01T00:00:02.000Z");

    store.markPublished({pending[0].id, pending[2].id}, 5000);
    EXPECT_EQ(store.backlog(), 2);
    const auto rest = store.unpublished(0, 10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].id, pending[1].id);
    EXPECT_EQ(store.unpublished(rest[0].id, 10).size(), 1u);

    // Text that looks like SQL stays text: every value is a bound parameter.
    store.commit({Batch{"x'); DROP TABLE records; --", 3000, {event("'; --", std::nullopt)}, {}}});
    EXPECT_EQ(store.lastSequence("x'); DROP TABLE records; --"), 1);
    EXPECT_EQ(store.backlog(), 3);
}

TEST(Export, ReadsTheStoreAsCsvOrJsonLinesWithoutABroker) {
    TempFolder dir;
    {
        Store store((dir / "s.db").string(), true);
        store.commit({Batch{"door-1", 1000, {event("x,\"y\"", "2027-01-02T03:04:05")}, {}}});
        store.commit({Batch{"door-1", 90000000, {event("late", "2027-01-02T03:04:06")}, {}}});
    }
    writeFile(dir / "gw.toml", "site = \"s\"\n[store]\npath = \"" + (dir / "s.db").string() +
                                   "\"\n[[terminal]]\nname = \"door-1\"\nfamily = \"gcu\"\n"
                                   "host = \"127.0.0.1\"\nport = 1\n");
    const std::string config = (dir / "gw.toml").string();
    const RunResult json = runGatewayProgram(dir.path(), {"export", "--config", config});
    ASSERT_EQ(json.status, 0) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    std::vector<nlohmann::json> documents;
    while (std::getline(lines, line)) documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]["text"], "x,\"y\"");
    EXPECT_EQ(documents[0]["published"], false);

    const RunResult csv = runGatewayProgram(dir.path(), {"export", "--config", config, "--format",
                                                         "csv", "--since", "1970-01-01T01:00:00Z"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
              "terminal,sequence,kind,time,receivedAt,published,flagBit,flagLow,flagHigh,"
              "codeA,codeB,text,code,flag,card,cardRaw,cardForm,node,mismatch,raw");
    EXPECT_NE(csv.out.find("door-1,2,event,2027-01-02T03:04:06,1970-01-02T01:00:00.000Z,false,1,"
                           ",,,,late,,,,,,,,323000ff\r\n"),
              std::string::npos)
        << csv.out;
    EXPECT_EQ(csv.out.find("x,"), std::string::npos);  // received before --since

    const RunResult quoted =
        runGatewayProgram(dir.path(), {"export", "--config", config, "--format", "csv"});
    EXPECT_NE(quoted.out.find(",\"x,\"\"y\"\"\","), std::string::npos) << quoted.out;

    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"export", "--config", config, "--since", "yesterday"},
             {"export", "--config", config, "--format", "xml"}}) {
        EXPECT_EQ(runGatewayProgram(dir.path(), bad).status, 2);
    }
}

TEST(Export, SinceTakesDatesAndTimesInLocalTimeOrUtc) {
    EXPECT_EQ(parseSince("1970-01-02T00:00:00Z"), 86400000LL);
    EXPECT_EQ(parseSince("1970-01-02Z"), 86400000LL);
    EXPECT_EQ(parseSince("1970-01-01T01:30Z"), 5400000LL);
    EXPECT_TRUE(parseSince("2027-01-02"));
    for (const char* bad :
         {"", "2027", "2027-13-01", "2027-01-02T25:00", "2027-01-02 03:04", "x"}) {
        EXPECT_FALSE(parseSince(bad)) << bad;
    }
}

}  // namespace
}  // namespace cynor::gateway::test
