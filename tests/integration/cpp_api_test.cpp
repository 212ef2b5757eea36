// The C++ layer (cynor.hpp) against the in-process simulator: main paths of every family, and
// how failures become cynor::Error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cynor.hpp"
#include "frame/crc.h"
#include "simulator.h"
#include "support/frame_bytes.h"
#include "support/simulator_fixture.h"
#include "support/temp_folder.h"

namespace {

using cynor::Bytes;
using cynor::Channel;
using cynor::Error;
using cynor::GcuTerminal;
using cynor::NodeTerminal;
namespace sim = cynor::sim;

// 2024-03-15 13:45:09 packed (bytes 49 DB DE 60).
constexpr std::uint32_t kTimestamp = 0x60DEDB49;

class CppApi : public cynor::test::SimulatorChannelsFixture {
public:
    // Public: the error table's calls use them.
    using SimulatorChannelsFixture::gcuChannel_;
    using SimulatorChannelsFixture::nodeChannel_;
    using SimulatorFixture::gcuPort_;
    using SimulatorFixture::nodePort_;
    using SimulatorFixture::sim_;
    std::string tempPath(const std::string& name) const { return folder_.file(name); }

    cynor::test::TempFolder folder_{"cynor-cpp"};
};

// ---- channels

TEST_F(CppApi, ChannelIsMoveOnlyAndClosesItself) {
    static_assert(!std::is_copy_constructible_v<Channel>);
    static_assert(std::is_nothrow_move_constructible_v<Channel>);
    int handle = 0;
    {
        Channel channel = Channel::tcp("127.0.0.1", nodePort_);
        handle = channel.handle();
        EXPECT_GE(handle, 257);
        Channel moved = std::move(channel);
        // The source of a move must give up the handle, otherwise both destructors would close the
        // same one.
        EXPECT_FALSE(channel.isOpen());
        EXPECT_EQ(moved.handle(), handle);
    }
    // Closed: the handle names no channel any more.
    EXPECT_EQ(CYNORClearBuffer(handle), CYNOR_E_BAD_HANDLE);
}

TEST_F(CppApi, ExplicitCloseAndRelease) {
    Channel channel = Channel::tcp("127.0.0.1", nodePort_);
    channel.close();
    EXPECT_FALSE(channel.isOpen());
    channel.close();  // closing twice does nothing

    Channel other = Channel::tcp("127.0.0.1", nodePort_);
    // release() hands the handle to the caller, who must close it. CYNOR_OK from the raw close
    // shows that the wrapper had not closed it already.
    const int handle = other.release();
    EXPECT_EQ(CYNORCloseChannel(handle), CYNOR_OK);
}

TEST_F(CppApi, RawWriteAndRead) {
    // The request up to its checksum: 0xFE is the complement of the count 0x01 after it, and the
    // one counted byte is the command 0x01.
    const Bytes frame{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x01, 0x01};
    Bytes request = frame;
    // The checksum covers the ten bytes above, so it is computed before anything is appended. It
    // goes low byte first, then the end byte 0x03, giving 13 bytes.
    const std::uint16_t crc = cynor::frame::computeFrameCrc(request);
    request.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    request.push_back(static_cast<std::uint8_t>(crc >> 8));
    request.push_back(0x03);
    nodeChannel_.clear();
    EXPECT_EQ(nodeChannel_.write(request), request.size());
    const Bytes reply = nodeChannel_.read(0, cynor::Milliseconds(2000));
    // A short reply without data has 13 bytes: ten of header, two of CRC and the end byte. The
    // assertion also protects the index below.
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(reply[0], 0x19);
}

TEST_F(CppApi, WatchedOpenAndBindOptions) {
    const Channel watched = Channel::tcpWatched("127.0.0.1", nodePort_);
    EXPECT_TRUE(watched.isOpen());
    // Makes the simulator drop a connection after it is made, which the watched open has to report
    // as a closed peer instead of returning a channel.
    sim_.setDropNewConnections(true);
    try {
        Channel::tcpWatched("127.0.0.1", nodePort_);
        FAIL() << "a dropped connection opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), CYNOR_E_PEER_CLOSED);
    }
    // Switched off again so that the next failure can come only from the bind.
    sim_.setDropNewConnections(false);
    try {
        // Relies on the host not owning 10.255.255.1. Binding to the local address then fails,
        // which has its own code, apart from a failed connection.
        Channel::tcp("127.0.0.1", nodePort_, {.localAddress = "10.255.255.1", .localPort = 40000});
        FAIL() << "bound to an address that is not local";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), CYNOR_E_BIND_FAILED);
    }
}

// ---- errors: a table of failing calls and the codes they carry

struct ErrorCase {
    // Becomes the suffix of the test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    int code;
    // Receives the running fixture, so a case can close its channels or add faults to its
    // simulator before making the call that must throw.
    std::function<void(CppApi&)> call;
};

class CppApiErrors : public CppApi, public testing::WithParamInterface<ErrorCase> {};

// Runs one table row and checks the exception from every side: the code, the library's text for
// that code, the number inside what() and a named operation. A call that returns normally reaches
// FAIL, and an exception of another type is reported by GoogleTest.
TEST_P(CppApiErrors, ThrowsWithCodeMeaningAndCause) {
    const ErrorCase& c = GetParam();
    try {
        c.call(*this);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), c.code) << error.what();
        EXPECT_EQ(error.meaning(), CYNORResultText(c.code));
        EXPECT_NE(std::string(error.what()).find(std::to_string(c.code)), std::string::npos);
        EXPECT_FALSE(error.operation().empty());
        // Reads the message through the standard base class, so handlers that know only
        // std::runtime_error get the same text.
        const std::runtime_error& base = error;
        EXPECT_STREQ(base.what(), error.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CppApiErrors,
    testing::Values(
        ErrorCase{"RefusedConnection", CYNOR_E_IO_FAILED,
                  [](CppApi&) { Channel::tcp("127.0.0.1", 1); }},
        ErrorCase{"SerialNameWithoutDigit", CYNOR_E_STATUS1_OR_BAD_NAME,
                  [](CppApi&) { Channel::serial("COMX", 9600); }},
        ErrorCase{"MissingSerialDevice", CYNOR_E_OPEN_FAILED,
                  [](CppApi&) { Channel::serialDevice("/nonexistent/tty", 9600, 250); }},
        ErrorCase{"ClosedChannel", CYNOR_E_BAD_HANDLE,
                  [](CppApi& t) {
                      // Closes the fixture's own channel first, so the dead handle has to surface
                      // as an exception and not as an empty clock value.
                      t.nodeChannel_.close();
                      NodeTerminal(t.nodeChannel_, 1).clock();
                  }},
        ErrorCase{"TimeOut", CYNOR_E_TIMEOUT,
                  [](CppApi& t) {
                      sim::Fault fault;
                      fault.silent = true;
                      // The match is family, command and request kind, and nullopt leaves a field
                      // open. The command must be the one the call sends, here 0x01 for clock();
                      // with another value the fault would not apply and the call would succeed.
                      t.sim_.addFault({sim::Family::Node, 0x01, std::nullopt}, fault);
                      // The silent terminal makes the call wait out its whole timeout, so 50 ms
                      // keeps the case short.
                      NodeTerminal(t.nodeChannel_, 1, cynor::Milliseconds(50)).clock();
                  }},
        ErrorCase{"WrongCrc", CYNOR_E_CRC_OR_STATUS2,
                  [](CppApi& t) {
                      sim::Fault fault;
                      fault.wrongCrc = true;
                      t.sim_.addFault({sim::Family::Node, 0x01, std::nullopt}, fault);
                      NodeTerminal(t.nodeChannel_, 1, cynor::Milliseconds(50)).clock();
                  }},
        ErrorCase{"NodeStatus3", CYNOR_E_STATUS3,
                  [](CppApi& t) {
                      sim::Fault fault;
                      fault.status = 3;
                      // clearCards() sends command 0x07, so the fault is tied to that value and
                      // not to the 0x01 of the clock cases.
                      t.sim_.addFault({sim::Family::Node, 0x07, std::nullopt}, fault);
                      NodeTerminal(t.nodeChannel_, 1).clearCards();
                  }},
        ErrorCase{"CardTooLong", CYNOR_E_PAYLOAD_TOO_LONG,
                  [](CppApi& t) { NodeTerminal(t.nodeChannel_, 1).addCard(Bytes(15, 1)); }},
        ErrorCase{"UserIdTooLong", CYNOR_E_USER_ID_TOO_LONG,
                  [](CppApi& t) {
                      // Nine characters against an id field of eight bytes; in the stored entries
                      // of UsersInBatches the next field starts at byte 8.
                      const cynor::User users[] = {{"123456789", 1, "A"}};
                      GcuTerminal(t.gcuChannel_, 1).uploadUsers(users);
                  }},
        ErrorCase{"UserNameTooLong", CYNOR_E_USER_NAME_TOO_LONG,
                  [](CppApi& t) {
                      const cynor::User users[] = {{"1", 1, "A very long name"}};
                      GcuTerminal(t.gcuChannel_, 1).uploadUsers(users, {8, 20});
                  }},
        ErrorCase{"SetPayloadTooLong", CYNOR_E_PAYLOAD_TOO_LONG,
                  [](CppApi& t) { GcuTerminal(t.gcuChannel_, 1).transact(2, Bytes(65541)); }},
        ErrorCase{"GcuStatus4", CYNOR_E_STATUS4,
                  [](CppApi& t) {
                      sim::Fault fault;
                      fault.status = 4;
                      t.sim_.addFault({sim::Family::Gcu, 0x01, std::nullopt}, fault);
                      GcuTerminal(t.gcuChannel_, 1).readParameters();
                  }}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Status 1 shares its code with a malformed serial name, so the code alone cannot tell them apart.
// The detail from the terminal's reply does: no user was uploaded, so the lookup fails with the
// simulator's "no such user" value.
TEST_F(CppApi, Status1CarriesTheErrorDetail) {
    try {
        GcuTerminal(gcuChannel_, 1).queryUser(std::string_view("nobody"));
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_EQ(error.errorDetail(), std::optional<int>(sim::GcuTerminal::kDetailNoSuchUser));
    }
}

TEST_F(CppApi, CauseIsTheLastErrorText) {
    // The same failure through the export itself, for the text the library gives.
    int handle = 0;
    ASSERT_EQ(CYNOROpenChannel(&handle, "COMX", 9600), CYNOR_E_STATUS1_OR_BAD_NAME);
    // Copied into a string at once, so the second failing call cannot change the text that is
    // compared.
    const std::string expected = CYNORLastErrorText();
    try {
        Channel::serial("COMX", 9600);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), expected);
        EXPECT_NE(std::string(error.what()).find(error.cause()), std::string::npos);
    }
}

// ---- node-addressed terminals

TEST_F(CppApi, ClockRoundTripWithChrono) {
    const NodeTerminal node(nodeChannel_, 1);
    using namespace std::chrono;
    const local_seconds when = local_days{2024y / March / 15} + 13h + 45min + 9s;
    node.setClock(when);
    // The weekday is not passed in: the wrapper derives it from the date, and the terminal stores
    // it at index 3.
    EXPECT_EQ(sim_.node(1).clock()[3], 5);  // Friday
    // Freezes the simulated clock at the value just written. If it kept running, the exact
    // comparisons below could miss by a second.
    sim_.node(1).setClock(sim_.node(1).clock(), sim::NodeClock::Mode::Fixed);
    const cynor::Clock clock = node.clock();
    EXPECT_EQ(clock.localTime(), when);
    EXPECT_EQ(clock.text(), "2024-03-15 13:45:09");
    // The date text is year, month and day followed by the weekday digit: 20240315 and then 5.
    EXPECT_EQ(clock.dateText(), "202403155");
    EXPECT_EQ(clock.timeText(), "134509");
    EXPECT_TRUE(cynor::Clock::now().valid());
}

TEST_F(CppApi, MemoryVersionAndMaintenance) {
    sim_.node(3);
    const NodeTerminal node(nodeChannel_, 3);
    node.writeMemory(0x200, Bytes{9, 8, 7});
    EXPECT_EQ(node.readMemory(0x200, 3), (Bytes{9, 8, 7}));
    EXPECT_EQ(node.readMemory(0, 200).size(), 200u);
    EXPECT_EQ(node.version(), "QEL4S0 V12");
    node.eraseFlash();
    node.clearLogs();
    node.restartSet();
    node.restart();
    // The count is 1 although clearLogs() ran as well, so clearing logs does not count as a flash
    // erase. The two restart calls are counted apart in the same way.
    EXPECT_EQ(sim_.node(3).eraseCount(), 1);
    EXPECT_EQ(sim_.node(3).restartSetCount(), 1);
    EXPECT_EQ(sim_.node(3).restartCount(), 1);
}

TEST_F(CppApi, Cards) {
    const NodeTerminal node(nodeChannel_, 1);
    node.addCardDigits("12345");
    node.addCard(Bytes{1, 2, 3, 4});
    EXPECT_EQ(sim_.node(1).cards().size(), 2u);
    const Bytes page = node.readCardMemory(0);
    ASSERT_EQ(page.size(), 304u);
    // Card digits are packed two to a byte, so "12345" starts with 0x12. The odd last digit shares
    // its byte with a filler, as in the 0x5F of the log records below.
    EXPECT_EQ(page[0], 0x12);
    node.deleteCardDigits("12345");
    node.deleteCard(Bytes{1, 2, 3, 4});
    EXPECT_TRUE(sim_.node(1).cards().empty());
    // The list is empty at this point, so one card is added to give clearCards() something to
    // remove.
    node.addCardDigits("1");
    node.clearCards();
    EXPECT_TRUE(sim_.node(1).cards().empty());
}

TEST_F(CppApi, PollLogs) {
    const NodeTerminal node(nodeChannel_, 1);
    // The first byte 0x05 is 2 * 2 + 1 and comes back as code 2 and flag 1. The card bytes 12 34
    // 5F come back as "12345", with the filler F dropped.
    ASSERT_TRUE(sim_.node(1).recordTransaction(0x05, kTimestamp, {0x12, 0x34, 0x5F}));
    const auto records = node.pollLogs(true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].card, "12345");
    EXPECT_EQ(records[0].dateTime, "2024/03/15 13:45:09");
    EXPECT_EQ(records[0].code, 2);
    EXPECT_EQ(records[0].flag, 1);
    EXPECT_EQ(records[0].node, "0001");
    // A polled record is consumed: the second poll finds nothing.
    EXPECT_TRUE(node.pollLogs(true).empty());

    // The terminal's log mode and the argument of pollLogs() must agree. In this mode the card
    // arrives as raw bytes and the text field stays empty.
    sim_.node(1).setLogMode(sim::NodeLog::Mode::Uncompressed);
    ASSERT_TRUE(sim_.node(1).recordTransaction(0x00, kTimestamp, {0x12, 0x34, 0x5F}));
    const auto raw = node.pollLogs(false);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].cardBytes, (Bytes{0x12, 0x34, 0x5F}));
    EXPECT_TRUE(raw[0].card.empty());
}

// Fifty entries of 12 bytes make 600 bytes, so the log runs over three 256-byte pages and some
// entries are split between two of them. A reader that dropped the partial entry at the end of a
// page would lose or garble the cards that follow.
TEST_F(CppApi, ReadWholeLogCarriesEntriesAcrossPages) {
    const NodeTerminal node(nodeChannel_, 1);
    EXPECT_TRUE(node.readWholeLog(true).empty());
    for (int i = 0; i < 50; ++i) {
        // Card digits 99 and i as two decimal digits.
        const auto digits = static_cast<std::uint8_t>((i / 10) << 4 | (i % 10));
        // The seconds sit in the low six bits of the timestamp. Adding i takes them from 9 to at
        // most 58, so there is no carry into the minutes.
        ASSERT_TRUE(sim_.node(1).recordTransaction(0x01, kTimestamp + static_cast<std::uint32_t>(i),
                                                   {0x99, digits}));
    }
    const auto all = node.readWholeLog(true);
    ASSERT_EQ(all.size(), 50u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Each card number encodes its position, so a lost, repeated or reordered entry shows at
        // its own index.
        char card[8];
        std::snprintf(card, sizeof card, "99%02u", static_cast<unsigned>(i));
        EXPECT_EQ(all[i].card, card) << i;
    }
    Bytes carry;
    EXPECT_EQ(node.readLogRecords(0, true, carry).size(), 21u);  // 256 bytes: 21 entries
    // 21 * 12 = 252, so 4 of the 256 bytes belong to entry 21. They stay in carry, which the
    // caller passes on with the next page.
    EXPECT_EQ(carry.size(), 4u);
    EXPECT_EQ(node.readLogData(0).size(), 256u);
}

TEST_F(CppApi, RawNodeTransactions) {
    const NodeTerminal node(nodeChannel_, 1);
    // The simulator's echo command answers with the command byte and the payload.
    const Bytes reply = node.transactWrite(sim::NodeTerminal::kEchoCommand, Bytes{0xAA});
    ASSERT_GE(reply.size(), 14u);
    // Data starts at offset 10, after the ten header bytes: first the echoed command, then the
    // payload.
    EXPECT_EQ(reply[10], sim::NodeTerminal::kEchoCommand);
    EXPECT_EQ(reply[11], 0xAA);
    EXPECT_GE(node.transactRead(1).size(), 13u);
    EXPECT_GE(node.transactPoll(1).size(), 13u);
}

// ---- GCU-addressed terminals

TEST_F(CppApi, EveryCallSetsTheUnitAddress) {
    // Two units share one channel. Opening a's door after b was addressed shows that the address
    // goes out with each call; if the last one used stayed in force, the opening would be counted
    // at b.
    sim_.gcu(0x0102);
    sim_.gcu(0x0304);
    const GcuTerminal a(gcuChannel_, 0x0102);
    const GcuTerminal b(gcuChannel_, 0x0304);
    a.initialize(1);
    b.initialize(2);
    a.openDoor();
    EXPECT_EQ(sim_.gcu(0x0102).initialValue(), std::optional<std::uint8_t>(1));
    EXPECT_EQ(sim_.gcu(0x0304).initialValue(), std::optional<std::uint8_t>(2));
    EXPECT_EQ(sim_.gcu(0x0102).remoteOpenings(), 1);
}

TEST_F(CppApi, Configuration) {
    const GcuTerminal gcu(gcuChannel_, 1);
    sim_.gcu(1).setParameterBlock({1, 2, 8, 4, 5, 6, 7, 8, 9, 10});
    const cynor::ParameterBlock params = gcu.readParameters();
    EXPECT_EQ(params.bytes[2], 8);
    // Matches the ten bytes set on the simulator above.
    EXPECT_EQ(params.dataCount, 10);
    gcu.writeParameters(Bytes{0x21, 0x22});
    EXPECT_EQ(sim_.gcu(1).parameterBlock()[1], 0x22);
    EXPECT_EQ(gcu.info().dataCount, 16);
    // The first two bytes are the address and the rest is data. The read below sends the same
    // address followed by the count 2.
    gcu.writeEeprom(Bytes{0x00, 0x01, 0x55, 0x66});
    EXPECT_EQ(gcu.readEeprom(Bytes{0x00, 0x01, 0x02}), (Bytes{0x55, 0x66}));
    gcu.setCardReader(Bytes{7});
    EXPECT_EQ(sim_.gcu(1).cardReaderSetting(), Bytes{7});
    // 600 bytes are more than a one-byte count can express, so this write goes beyond the short
    // frame form.
    Bytes sram(600);
    // The value i * 3 is cut to a byte and repeats only after 256 bytes, so data shifted by less
    // than that does not compare equal.
    for (std::size_t i = 0; i < sram.size(); ++i) sram[i] = static_cast<std::uint8_t>(i * 3);
    gcu.writeSram(0x1000, sram);
    EXPECT_EQ(sim_.gcu(1).sram(0x1000, 600), sram);
}

TEST_F(CppApi, GcuClock) {
    const GcuTerminal gcu(gcuChannel_, 1);
    cynor::Clock clock;
    clock.year = 2026;
    clock.month = 3;
    clock.day = 15;
    // 15 March 2026 is a Sunday, yet 2 is what arrives: setTime() sends the weekday as given and
    // does not derive it from the date.
    clock.weekday = 2;
    clock.hour = 9;
    clock.minute = 30;
    clock.second = 5;
    gcu.setTime(clock);
    // The terminal keeps each field as two decimal digits in a byte, so 30 becomes 0x30. The year
    // loses its century, 2026 becoming 0x26, and time() has to restore it for the comparison
    // below.
    EXPECT_EQ(sim_.gcu(1).clock(),
              (sim::GcuTerminal::Clock{0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}));
    EXPECT_EQ(gcu.time(), clock);
}

TEST_F(CppApi, Tables) {
    const GcuTerminal gcu(gcuChannel_, 1);
    Bytes table(256);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
    gcu.writeTable(3, table, cynor::TableBank::Ex);
    // Tables of the Ex bank lie 256 bytes apart, so table 3 starts at 3 * 256 = 768.
    EXPECT_EQ(sim_.gcu(1).tableMemory(768, 256), table);
    EXPECT_EQ(gcu.readTable(3, cynor::TableBank::Ex), table);
    // Without a bank argument a table is 160 bytes long, not 256.
    EXPECT_EQ(gcu.readTable(1).size(), 160u);
}

TEST_F(CppApi, UsersInBatches) {
    const GcuTerminal gcu(gcuChannel_, 1);
    std::vector<cynor::User> users;
    for (int i = 0; i < 60; ++i) {
        users.push_back(
            {std::to_string(100 + i), static_cast<std::uint16_t>(i), "U" + std::to_string(i)});
    }
    // 18-byte entries: 28 a request.
    EXPECT_EQ(gcu.uploadUsers(users), 3u);
    EXPECT_EQ(sim_.gcu(1).users().size(), 60u);
    for (const auto& request : sim_.receivedRequests()) {
        EXPECT_LE(request.payload.size(), GcuTerminal::kUserBatchPayload);
    }
    const cynor::UserEntry entry = gcu.queryUser(std::string_view("159"));
    ASSERT_EQ(entry.bytes.size(), 18u);
    EXPECT_EQ(entry.bytes[8], 59);
    ASSERT_TRUE(entry.user.has_value());
    EXPECT_EQ(entry.user->id, "159");
    EXPECT_EQ(entry.user->value, 59);
    EXPECT_EQ(entry.user->name, "U59");
    // Other widths than the entry's: the bytes alone.
    EXPECT_FALSE(gcu.queryUser(std::string_view("158"), {16, 16}).user.has_value());
    gcu.deleteUser(std::string_view("159"));
    EXPECT_EQ(sim_.gcu(1).users().size(), 59u);
    gcu.clearUsers();
    EXPECT_TRUE(sim_.gcu(1).users().empty());
}

TEST_F(CppApi, RawGcuTransactions) {
    const GcuTerminal gcu(gcuChannel_, 1);
    const Bytes reply = gcu.transact(4);
    ASSERT_GE(reply.size(), 13u);
    // Byte 6 of a GCU frame holds the request kind, and the reply repeats it.
    EXPECT_EQ(reply[6], sim::kGcuSet);
    EXPECT_GE(gcu.transactPoll(1).size(), 13u);
    EXPECT_GE(gcu.transactDump(Bytes{0x01, 0x02}).size(), 13u);
}

TEST_F(CppApi, PollEventsOfBothModels) {
    // One event in each layout: QEL412 (timestamp first) and QEL437 (status, code, timestamp).
    const Bytes event412{0x4F, 0x1A, 0x4B, 0x1A, 0xA7, 0x5C, 'A', 'B', 0};
    const Bytes event437{0x0E, 0x07, 0x00, 0x00, 0x4F, 0x1A, 0x4B, 0x1A, 0x5C, 'C', 0, 0};
    for (const Bytes* event : {&event412, &event437}) {
        Bytes data{1};
        data.insert(data.end(), event->begin(), event->end());
        sim::Fault fault;
        fault.rawReply = cynor::test::shortReply(sim::kGcuPolling, 0x00, data);
        fault.times = 1;
        sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuPolling}, fault);
    }
    std::vector<cynor::Event> first;
    first = GcuTerminal(gcuChannel_, 1, cynor::Model::QEL412).pollEvents();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].time.isoText(), "2006-09-05T17:41:15");
    EXPECT_EQ(first[0].time.weekday, 2);  // a Tuesday
    EXPECT_EQ(first[0].localTime(), std::chrono::local_days{std::chrono::year{2006} / 9 / 5} +
                                        std::chrono::hours{17} + std::chrono::minutes{41} +
                                        std::chrono::seconds{15});
    EXPECT_EQ(first[0].flagHigh, 10);
    EXPECT_EQ(first[0].codeA, 5);
    EXPECT_EQ(first[0].codeB, 12);
    EXPECT_EQ(first[0].text, "AB");
    const auto second = GcuTerminal(gcuChannel_, 1, cynor::Model::QEL437).pollEvents();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].flagLow, 3);
    EXPECT_EQ(second[0].flagHigh, 1);
    EXPECT_EQ(second[0].codeA, 92);
    EXPECT_EQ(second[0].codeB, 7);
    EXPECT_EQ(second[0].text, "C");
}

TEST_F(CppApi, FingerprintCalls) {
    const GcuTerminal gcu(gcuChannel_, 1);
    cynor::InfoBlock info;
    info = gcu.fingerprintInfo();
    EXPECT_GE(info.dataCount, 0);
    // The terminal parses uploads with its user list's field widths: 16 and 16 here.
    sim_.gcu(1).setUserFieldWidths(16, 16);
    // Zeroed first, so unused id, name and fingerprint bytes are defined when the record is sent.
    CYNORFingerprintUserRecord record{};
    std::snprintf(record.Id, sizeof record.Id, "42");
    std::snprintf(record.Name, sizeof record.Name, "ANN");
    record.First.Data[0] = 0x11;
    // One mark at the start of the first print and one at index 119 of the second: swapped prints,
    // a wrong offset or a cut tail would move or lose one of them.
    record.Second.Data[119] = 0x22;
    gcu.uploadFingerprints(std::span<const CYNORFingerprintUserRecord>(&record, 1));
    // The view covers the two digits only, without a terminating zero.
    const cynor::FingerprintPair pair =
        gcu.queryFingerprints(cynor::ByteView(reinterpret_cast<const std::uint8_t*>("42"), 2));
    EXPECT_EQ(pair.first.Data[0], 0x11);
    EXPECT_EQ(pair.second.Data[119], 0x22);

    // The marks sit in different members of the two halves, so the round trip also shows that they
    // are not exchanged.
    cynor::FingerprintPair2 master{};
    master.first.Data[0] = 0x5A;
    master.second.Value[1] = 0xA5;
    gcu.setMasterFingerprint(master);
    const cynor::FingerprintPair2 back = gcu.masterFingerprint();
    EXPECT_EQ(back.first.Data[0], 0x5A);
    EXPECT_EQ(back.second.Value[1], 0xA5);
    EXPECT_NO_THROW(gcu.fingerprintModule(Bytes{0x00}));
}

TEST_F(CppApi, DumpToAFile) {
    // The first three bytes are a prefix that must not reach the file; only the six after it are
    // log data.
    const Bytes block{0xA0, 0xA1, 0xA2, 1, 2, 3, 4, 5, 6};
    // Three replies, each used once and in this order. The dump goes on past the first reply
    // without data, or the file would be empty, and the second such reply comes after the block.
    for (const Bytes& data : {Bytes{0, 0, 0}, block, Bytes{0, 0, 0}}) {
        sim::Fault fault;
        fault.rawReply = cynor::test::shortReply(sim::kGcuDump, 0x00, data);
        fault.times = 1;
        sim_.addFault({sim::Family::Gcu, std::nullopt, sim::kGcuDump}, fault);
    }
    const std::string path = tempPath("dump.bin");
    GcuTerminal(gcuChannel_, 1).dumpEventLog(path);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6}));
    std::filesystem::remove(path);
}

TEST_F(CppApi, BinToText) {
    sim_.gcu(1).setParameterBlock({0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    const std::string in = tempPath("log.bin");
    const std::string out = tempPath("log.txt");
    {
        // The stream lives in its own scope, so the record is flushed and the file closed before
        // binToText() opens it.
        std::ofstream file(in, std::ios::binary);
        // 14 bytes: a four-byte timestamp, low byte first, two single bytes and eight bytes of
        // zero-padded text. The text length equals the 8 set in the parameter block above.
        const Bytes record{0x5E, 0xDB, 0x62, 0x5D, 7, 123, 'A', 'N', 'N', 0, 0, 0, 0, 0};
        file.write(reinterpret_cast<const char*>(record.data()),
                   static_cast<std::streamsize>(record.size()));
    }
    GcuTerminal(gcuChannel_, 1).binToText(in, out);
    std::ifstream text(out);
    std::string line;
    std::getline(text, line);
    // rfind() with position 0 looks only at the start of the line, so this is a prefix test; the
    // rest of the line is left open.
    EXPECT_EQ(line.rfind("2023/05/17 13:45:30", 0), 0u) << line;
    try {
        GcuTerminal(gcuChannel_, 1).binToText("/nonexistent/in.bin", out);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), CYNOR_E_INPUT_FILE);
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

TEST_F(CppApi, TracerSeesThePiecesWhileItLives) {
    std::size_t pieces = 0;
    {
        // The callback captures the counter by reference, so the counter is declared outside the
        // scope that ends the tracer.
        cynor::Tracer tracer([&](const cynor::TracePiece& piece) {
            EXPECT_EQ(piece.handle, nodeChannel_.handle());
            ++pieces;
        });
        NodeTerminal(nodeChannel_, 1).version();
    }
    const std::size_t seen = pieces;
    // The same call again with the tracer destroyed: traffic still flows, but the count has to
    // stay where it was.
    NodeTerminal(nodeChannel_, 1).version();
    EXPECT_EQ(pieces, seen);  // nothing after the tracer went
    EXPECT_GE(seen, 4u);      // two requests and their replies
}

}  // namespace
