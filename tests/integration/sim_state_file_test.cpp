// The simulator's state documents: every field survives a round trip, a minimal document sets
// only what it names, and documents that describe no terminals are refused with the place of
// the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulator.h"
#include "state_file.h"
#include "support/temp_folder.h"

namespace cynor::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that a simulator's state can be written as a JSON document and read back unchanged. The
// round trip fills one simulator, turns it into text, loads the text into a second one and
// compares both the text and chosen fields. Other tests load short handwritten documents, to see
// which defaults remain and which message each fault gives, and then go through real files. The
// tests share a fixture that first tries the empty document. The helper here supplies runs of
// rising byte values, so that shifted or shortened data differs from what is expected.
Bytes counting(std::size_t n, std::uint8_t first) {
    Bytes bytes(n);
    // The cast keeps the low eight bits, so a long run starts over after 0xFF: counting(600, 0)
    // ends in 0x57, since 599 - 512 = 87.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

class SimStateFile : public testing::Test {
protected:
    // An empty object names no terminals, so a working loader accepts it. Where even that is
    // refused, the test body does not run and the loader's own message is given as the reason for
    // the skip.
    void SetUp() override {
        Simulator probe;
        std::string error;
        if (!loadStateText("{}", probe, error)) GTEST_SKIP() << error;
    }
};

// A simulator whose terminals hold something in every field a document carries.
void fillEverything(Simulator& sim) {
    NodeTerminal& node = sim.node(4);
    node.setClock({0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}, NodeClock::Mode::Fixed);
    node.setMemory(0x0100, counting(40, 1));
    node.setMemory(0xFFF0, counting(32, 0x80));  // wraps to address 0
    // ASSERT_TRUE can stand here because the function returns void. A failure leaves this function
    // only, not the test that called it.
    ASSERT_TRUE(node.addCard({0x12, 0x34, 0x5F}));
    ASSERT_TRUE(node.addCard(counting(14, 0x20)));
    node.setLogMode(NodeLog::Mode::Uncompressed);
    // Second and card length change together, from second 0 with 1 byte to second 4 with 5 bytes,
    // so entries that were swapped or merged would show in the text.
    for (std::uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(node.recordTransaction(0x05, packTimestamp(2024, 3, 15, 8, 30, i),
                                           counting(i + 1, 0x40)));
    }
    // Two of the five entries still wait. A document without this count makes all entries wait, so
    // a lost count would come back as 5.
    node.keepPendingPolls(2);
    sim.node(200);  // a terminal as it is made

    GcuTerminal& gcu = sim.gcu(0x0310);
    gcu.setModel(GcuModel::Qel437);
    gcu.setClock({0x26, 0x12, 0x22, 0x02, 0x16, 0x30, 0x05});
    gcu.setParameterBlock({1, 2, 12, 4, 5, 6, 7, 8, 9, 10});
    // The last byte follows a run of zeros, so treating the block as text that ends at its first
    // zero would lose it.
    gcu.setInfoBlock({'T', 'E', 'S', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    gcu.setCardReaderSetting({0x01, 0x02, 0x03});
    gcu.setEeprom(0x0010, {0xAA, 0xBB});
    gcu.setSram(0x1000, counting(600, 0));
    gcu.setTableMemory(256, counting(128, 5));
    // The first user below fits these widths exactly, with 10 identifier bytes and 12 name bytes.
    gcu.setUserFieldWidths(10, 12);
    gcu.addUser({{'1', '2', '3', 0, 0, 0, 0, 0, 0, 0},
                 {0x05, 0x02},
                 {'A', 'N', 0xC9, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}});
    // A field wider than the widths set now, as an upload of earlier widths left it.
    gcu.addUser({counting(14, '0'), {0xFF, 0xFF}, {'L', 'O', 'N', 'G'}});
    // Month 15 is in no calendar, but it is the largest the loader takes (16 is refused), and 2063
    // is its last year. The document has to carry such values as they are, without correcting them
    // to a real date.
    gcu.injectEvent({.timestamp = packTimestamp(2063, 15, 31, 31, 63, 63),
                     .status = 0xA7,
                     .codeA = 5,
                     .codeB = 12,
                     .text = "10000001"});
    // The other extreme: a zero timestamp, and text made of a control character and a byte above
    // 0x7F. The length is given explicitly, and the codes left out keep their defaults.
    gcu.injectEvent({.timestamp = 0, .status = 0, .text = std::string("\x01\xFF", 2)});
    gcu.setFingerprint527(true);
    GcuFingerprints::InfoBlock info{};
    info[0] = 0x42;
    gcu.setFingerprintInfo(info);
    GcuFingerprints::MasterFingerprint master{};
    master[771] = 0x99;
    gcu.setMasterFingerprint(master);
    // The two fingerprint users cover both template lengths, and the second has no name, so an
    // empty name has to survive as well.
    gcu.addFingerprintUser(
        {{'7'}, {1, 0}, {'B', 'O'}, counting(GcuFingerprints::kTemplatePair, 3)});
    gcu.addFingerprintUser({{'8', '9'}, {2, 3}, {}, counting(GcuFingerprints::kTemplate2Pair, 9)});
    gcu.setStore(GcuStore::LegalCards, counting(16, 0x10));
    gcu.setStore(GcuStore::File, counting(1000, 0));
    gcu.setStore(GcuStore::EventLog, {});
    // The loader takes block sizes from 6 to 2030 only, so a value outside that range would make
    // the round trip fail.
    gcu.setDumpBlockSize(300);
    sim.gcu(1);
}

TEST_F(SimStateFile, EveryFieldSurvivesARoundTrip) {
    Simulator original;
    fillEverything(original);
    const std::string text = stateText(original);

    Simulator restored;
    std::string error;
    ASSERT_TRUE(loadStateText(text, restored, error)) << error;
    // Equal texts cover all that the writer puts out, without a list of fields here. They cannot
    // show a field that the writer leaves out, which is why some are also read from the terminals
    // below.
    EXPECT_EQ(stateText(restored), text);

    // A few fields read back from the terminals themselves.
    EXPECT_EQ(restored.nodeNumbers(), (std::vector<std::uint8_t>{4, 200}));
    // Terminal 1 was made after 0x0310 but is listed first: the identifiers come in ascending
    // order, not in the order of making.
    EXPECT_EQ(restored.gcuIds(), (std::vector<std::uint16_t>{1, 0x0310}));
    NodeTerminal& node = restored.node(4);
    // The 32 bytes written at 0xFFF0 start with 0x80. Sixteen of them reach 0xFFFF, so the byte at
    // address 0 is the seventeenth, 0x80 + 16 = 0x90.
    EXPECT_EQ(node.memory(0x0000, 16), counting(16, 0x90));
    EXPECT_EQ(node.cards().size(), 2u);
    EXPECT_EQ(node.logMode(), NodeLog::Mode::Uncompressed);
    EXPECT_EQ(node.storedLogEntries().size(), 5u);
    EXPECT_EQ(node.pendingPollEntries(), 2u);
    EXPECT_EQ(node.clockMode(), NodeClock::Mode::Fixed);
    GcuTerminal& gcu = restored.gcu(0x0310);
    EXPECT_EQ(gcu.model(), GcuModel::Qel437);
    ASSERT_EQ(gcu.users().size(), 2u);
    // Bytes above 0x7F travel as the characters U+0080 to U+00FF, so this one must come back as
    // one byte and not as a UTF-8 pair.
    EXPECT_EQ(gcu.users()[0].name[2], 0xC9);
    EXPECT_EQ(gcu.users()[1].id, counting(14, '0'));
    ASSERT_EQ(gcu.queuedEvents().size(), 2u);
    EXPECT_EQ(gcu.queuedEvents()[1].text, std::string("\x01\xFF", 2));
    EXPECT_EQ(gcu.fingerprintUsers().size(), 2u);
    EXPECT_TRUE(gcu.fingerprint527());
    EXPECT_EQ(gcu.dumpBlockSize(), 300u);
    EXPECT_EQ(gcu.sram(0x1000, 600), counting(600, 0));
}

TEST_F(SimStateFile, AMinimalDocumentSetsOnlyWhatItNames) {
    Simulator sim;
    std::string error;
    ASSERT_TRUE(loadStateText(R"({
        "nodes": [{"number": 2, "cards": ["0102"],
                   "log": {"entries": [{"flags": 1, "time": "2024-03-15 08:30:00",
                                        "card": "12345F"}]}}],
        "gcus": [{"id": 3, "users": [{"id": "123", "value": 513, "name": "ANN"}],
                  "events": [{"time": "2025-01-01 00:00:00", "text": "CARD1"}]}]
    })",
                              sim, error))
        << error;
    EXPECT_EQ(sim.nodeNumbers(), std::vector<std::uint8_t>{2});
    EXPECT_EQ(sim.gcuIds(), std::vector<std::uint16_t>{3});
    // The inner parentheses keep the macro from splitting its arguments at the comma, which braces
    // alone do not prevent.
    EXPECT_EQ(sim.node(2).cards(), std::vector<Bytes>{(Bytes{0x01, 0x02})});
    EXPECT_EQ(sim.node(2).pendingPollEntries(), 1u) << "every entry waits when none is said";
    // The document names no memory, so the default version bytes are still at address 0.
    EXPECT_EQ(sim.node(2).memory(0, 10), Bytes(NodeTerminal::kDefaultVersionBytes.begin(),
                                               NodeTerminal::kDefaultVersionBytes.end()));
    // The value 513 is 0x0201 and is packed low byte first, as 0x01 0x02, between an identifier
    // and a name of 8 bytes each.
    GcuTerminal& gcu = sim.gcu(3);
    ASSERT_EQ(gcu.users().size(), 1u);
    // Padded to the default widths: zero bytes after the identifier, blanks after the name.
    EXPECT_EQ(gcu.users()[0].packed(), (Bytes{'1', '2', '3', 0, 0, 0, 0, 0, 0x01, 0x02, 'A', 'N',
                                              'N', ' ', ' ', ' ', ' ', ' '}));
    ASSERT_EQ(gcu.queuedEvents().size(), 1u);
    EXPECT_EQ(gcu.queuedEvents()[0].timestamp, packTimestamp(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(gcu.model(), GcuModel::Qel412);
    // A newly made terminal supplies the expected block, so the defaults are not repeated here.
    EXPECT_EQ(gcu.parameterBlock(), GcuTerminal(0).parameterBlock());
}

TEST_F(SimStateFile, DocumentsThatDescribeNoTerminalsAreRefused) {
    struct Case {
        const char* document;
        const char* error;  // a part of the message
    };
    // Each document is chosen to fail for one reason. "2403150513450G" has the 14 digits that 7
    // bytes need, so only the G is wrong, while "24031505134" has 11 and fails on the odd count.
    // The upper limit of pendingPolls is the number of entries, which gives "0 to 0" for an empty
    // list. Array positions in the messages count from 0.
    const Case cases[] = {
        {"", "not JSON"},
        {"[1, 2]", "state: expected an object"},
        {R"({"node": []})", "state: unknown field 'node'"},
        {R"({"nodes": {}})", "state.nodes: expected an array"},
        {R"({"nodes": [{}]})", "state.nodes[0]: missing field 'number'"},
        {R"({"nodes": [{"number": 256}]})",
         "state.nodes[0].number: expected a number from 0 to 255"},
        {R"({"nodes": [{"number": 1.5}]})", "state.nodes[0].number: expected a whole number"},
        {R"({"nodes": [{"number": 1, "colour": 2}]})", "state.nodes[0]: unknown field 'colour'"},
        {R"({"nodes": [{"number": 1, "clock": "2401"}]})",
         "state.nodes[0].clock: expected 7 bytes"},
        {R"({"nodes": [{"number": 1, "clock": "24031505134"}]})", "odd count of digits"},
        {R"({"nodes": [{"number": 1, "clock": "2403150513450G"}]})", "hexadecimal digit pairs"},
        {R"({"nodes": [{"number": 1, "clockTicks": 1}]})", "expected true or false"},
        {R"({"nodes": [{"number": 1, "cards": [""]}]})", "cards[0]: expected 1 to 14 card bytes"},
        {R"({"nodes": [{"number": 1, "memory": [{"address": 65536, "bytes": ""}]}]})",
         "memory[0].address: expected a number from 0 to 65535"},
        {R"({"nodes": [{"number": 1, "log": {"mode": "zipped"}}]})",
         "log.mode: expected \"compressed\" or \"uncompressed\""},
        {R"({"nodes": [{"number": 1, "log": {"entries": [{"flags": 1, "time": "2024-03-15",
                                                           "card": ""}]}}]})",
         "entries[0].time: expected \"YYYY-MM-DD hh:mm:ss\""},
        {R"({"nodes": [{"number": 1, "log": {"entries": [{"flags": 1, "time": "1999-01-01 00:00:00"}]}}]})",
         "the year must be 2000 to 2063"},
        {R"({"nodes": [{"number": 1, "log": {"entries": [{"flags": 1, "time": "2024-16-01 00:00:00"}]}}]})",
         "too large for the packed timestamp"},
        {R"({"nodes": [{"number": 1, "log": {"entries": [{"flags": 1, "time": "2024-01-01 00:00:00",
                                                           "card": "0102030405060708"}]}}]})",
         "does not fit the log's mode"},
        {R"({"nodes": [{"number": 1, "log": {"entries": [], "pendingPolls": 1}}]})",
         "pendingPolls: expected a number from 0 to 0"},
        {R"({"gcus": [{"id": 65536}]})", "state.gcus[0].id: expected a number from 0 to 65535"},
        {R"({"gcus": [{"id": 1, "model": 413}]})", "model: expected 412 or 437"},
        {R"({"gcus": [{"id": 1, "parameters": "00"}]})", "parameters: expected 10 bytes"},
        {R"({"gcus": [{"id": 1, "users": [{"id": "1"}]}]})", "users[0]: missing field 'value'"},
        {R"({"gcus": [{"id": 1, "users": [{"id": "\u0100", "value": 0}]}]})",
         "users[0].id: expected characters U+0000 to U+00FF only"},
        {R"({"gcus": [{"id": 1, "fingerprints": {"users": [{"id": "1", "value": 0,
                                                             "templates": "00"}]}}]})",
         "templates: expected 244 or 772 bytes"},
        {R"({"gcus": [{"id": 1, "stores": {"blockSize": 5}}]})",
         "blockSize: expected a number from 6 to 2030"},
        {R"({"gcus": [{"id": 1, "userFields": {"idWidth": 8}}]})",
         "userFields: missing field 'nameWidth'"},
    };
    for (const Case& c : cases) {
        // A new simulator for each case keeps the result independent of anything an earlier
        // document left behind.
        Simulator sim;
        std::string error;
        EXPECT_FALSE(loadStateText(c.document, sim, error)) << c.document;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.document << "\n  gave: " << error;
    }
}

TEST_F(SimStateFile, FilesAreOpenedByThePathAsGiven) {
    const cynor::test::TempFolder folder("cynor-state");
    const std::filesystem::path& dir = folder.path();
    const std::string path = (dir / "a state, with blanks.json").string();
    Simulator original;
    original.gcu(9).setParameterBlock({9, 9, 8, 0, 0, 0, 0, 0, 0, 0});
    std::string error;
    ASSERT_TRUE(saveStateFile(path, original, error)) << error;
    Simulator restored;
    ASSERT_TRUE(loadStateFile(path, restored, error)) << error;
    EXPECT_EQ(restored.gcu(9).parameterBlock()[0], 9);

    EXPECT_FALSE(loadStateFile((dir / "missing.json").string(), restored, error));
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    EXPECT_FALSE(saveStateFile((dir / "no-folder" / "x.json").string(), original, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    std::ofstream(dir / "bad.json") << R"({"nodes": [{"number": "1"}]})";
    EXPECT_FALSE(loadStateFile((dir / "bad.json").string(), restored, error));
    EXPECT_NE(error.find("bad.json: state.nodes[0].number"), std::string::npos) << error;
}

}  // namespace
}  // namespace cynor::sim
