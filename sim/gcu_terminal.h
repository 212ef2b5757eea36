// A simulated GCU-addressed terminal: parameter and information blocks, EEPROM, SRAM, a
// card-reader setting, a clock, a door, a table memory, a user list and fingerprint templates,
// driven by the Set commands; a model with a queue of events that polling frames collect
// (gcu_events.h, gcu_fingerprints.h); and three stores that dump frames stream
// (gcu_stores.h).
//
// The simulator's own commands, which no terminal has:
//   0x70 (kEventControlCommand, Set): queues an event or chooses the model (gcu_events.h);
//   0x7E (kEchoCommand): in a Set frame, status 0 with the payload as data; in a dump frame
//        (which has no command byte), a payload whose first byte is 0x7E is answered the same
//        way, with the whole payload, 0x7E included, as data. Tests of the transaction engine
//        use it for replies of a chosen size and content.
// Every other Set command the terminal does not know, and every dump payload that is neither
// a dump request nor an echo, is one it cannot carry out: status 2 (kStatusUnknownCommand,
// which the library reports as 1006) and no data. Polling frames take any command byte.
//
// Requests it cannot carry out are answered with status 1 and one of the details below.
// Request layouts of its own choosing:
//   13 (EEPROM write): address (16 bits, low byte first), then the bytes to store;
//   14 (EEPROM read):  address (16 bits, low byte first), count (1 byte); the data are the
//                      count bytes from the address on.
// EEPROM and SRAM addresses wrap within 64 KiB; table accesses are cut at the end of the
// 1024-byte table memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "frames.h"
#include "gcu_events.h"
#include "gcu_fingerprints.h"
#include "gcu_stores.h"
#include "gcu_users.h"
#include "node_clock.h"
#include "terminal.h"

namespace cynor::sim {

class GcuTerminal final : public Terminal {
public:
    static constexpr std::size_t kParameterBlockSize = 10;
    static constexpr std::size_t kParameterNameLengthOffset = 2;
    static constexpr std::size_t kInfoBlockSize = 16;
    static constexpr std::size_t kClockSize = 7;
    static constexpr std::size_t kMemorySize = 0x10000;  // EEPROM and SRAM each
    static constexpr std::size_t kTableMemorySize = 1024;
    static constexpr std::size_t kDefaultIdWidth = 8;
    static constexpr std::size_t kDefaultNameWidth = 8;

    // The simulator's echo command and the status of a command the terminal does not know.
    static constexpr std::uint8_t kEchoCommand = 0x7E;
    static constexpr std::uint8_t kStatusUnknownCommand = 2;

    // Error details of status-1 replies.
    static constexpr std::uint16_t kDetailBadRequest = 0x0001;  // payload of the wrong shape
    static constexpr std::uint16_t kDetailNoSuchUser = 0x0002;  // delete or query found nothing

    using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;
    using InfoBlock = std::array<std::uint8_t, kInfoBlockSize>;
    using Clock = NodeClock::Bytes;  // BCD: YY MM DD weekday hh mm ss

    explicit GcuTerminal(std::uint16_t id);

    std::uint16_t id() const { return id_; }

    // Answers one request addressed to this terminal. Thread-safe.
    Reply handle(const Request& request) override;
    // "gcu 1 (412)": the unit and its event model.
    std::string describe() const override;
    // Queues a card-swipe event (status bit 0 set, both codes 0) with the card number as text.
    void swipeCard(std::uint32_t timestamp, const std::string& cardNumber,
                   std::size_t mostWaiting) override;

    // State, for tests and hosts that prepare a terminal. All thread-safe.
    ParameterBlock parameterBlock() const;
    void setParameterBlock(const ParameterBlock& block);
    InfoBlock infoBlock() const;
    void setInfoBlock(const InfoBlock& block);
    // The clock now. A new terminal's clock stands still at 2026-01-01 00:00:00 until it is
    // set ticking (cynor-sim's terminals tick from the host's time); the one-argument set
    // and the host's clock command keep the mode.
    Clock clock() const;
    void setClock(const Clock& clock);
    void setClock(const Clock& clock, NodeClock::Mode mode);
    NodeClock::Mode clockMode() const;
    std::vector<std::uint8_t> eeprom(std::uint16_t address, std::size_t count) const;
    void setEeprom(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> sram(std::uint16_t address, std::size_t count) const;
    void setSram(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> cardReaderSetting() const;
    void setCardReaderSetting(const std::vector<std::uint8_t>& setting);
    // Byte offset within the table memory; cut at its end.
    std::vector<std::uint8_t> tableMemory(std::size_t offset, std::size_t count) const;
    void setTableMemory(std::size_t offset, const std::vector<std::uint8_t>& bytes);
    int remoteOpenings() const;
    // The byte of the last Initial command (3), if any came.
    std::optional<std::uint8_t> initialValue() const;
    // The user list parses uploads with these widths.
    void setUserFieldWidths(std::size_t idWidth, std::size_t nameWidth);
    std::size_t userIdWidth() const;
    std::size_t userNameWidth() const;
    std::vector<GcuUserEntry> users() const;
    // Lists the entry with its fields as they are, replacing one with the same identifier.
    void addUser(const GcuUserEntry& entry);
    // The stores that dumps stream. Records appended to the event log get a name field of
    // the parameter block's byte-2 length at the time they are appended.
    std::vector<std::uint8_t> store(GcuStore which) const;
    void setStore(GcuStore which, std::vector<std::uint8_t> bytes);
    void appendEvent(const GcuEventRecord& record);
    void setDumpBlockSize(std::size_t fileBytes);
    std::size_t dumpBlockSize() const;
    // The demonstration contents of gcu_stores.h, with blocks of 300 file bytes, so a dump of
    // the file takes long and short blocks.
    void fillDemoStores();

    // Events: the model decides their layout on the wire; polling frames collect them.
    GcuModel model() const;
    void setModel(GcuModel model);
    void injectEvent(const GcuEvent& event);
    std::size_t pendingEvents() const;
    // The events waiting for polling, oldest first.
    std::vector<GcuEvent> queuedEvents() const;

    // Fingerprints: uploads are parsed with the user list's widths.
    std::vector<GcuFingerprintUser> fingerprintUsers() const;
    // Stores the user's templates, replacing a user with the same identifier.
    void addFingerprintUser(const GcuFingerprintUser& user);
    GcuFingerprints::MasterFingerprint masterFingerprint() const;
    void setMasterFingerprint(const GcuFingerprints::MasterFingerprint& master);
    GcuFingerprints::InfoBlock fingerprintInfo() const;
    void setFingerprintInfo(const GcuFingerprints::InfoBlock& info);
    // Equal-sized second-form and 527 upload entries are taken as 527 entries.
    void setFingerprint527(bool terminal527);
    bool fingerprint527() const;

private:
    Reply answerSet(const Request& request);
    Reply answerDump(const Request& request);
    Reply writeParameter(const std::vector<std::uint8_t>& payload);
    Reply initial(const std::vector<std::uint8_t>& payload);
    Reply writeEeprom(const std::vector<std::uint8_t>& payload);
    Reply readEeprom(const std::vector<std::uint8_t>& payload) const;
    Reply writeClock(const std::vector<std::uint8_t>& payload);
    Reply doorOrSram(const std::vector<std::uint8_t>& payload);
    Reply writeTable(const std::vector<std::uint8_t>& payload);
    Reply readTable(const std::vector<std::uint8_t>& payload) const;
    Reply uploadUsers(const std::vector<std::uint8_t>& payload);
    Reply deleteUser(const std::vector<std::uint8_t>& payload);
    Reply queryUser(const std::vector<std::uint8_t>& payload) const;
    Reply answerFingerprint(const Request& request);

    std::uint16_t id_;
    mutable std::mutex mutex_;
    ParameterBlock parameters_{};
    InfoBlock info_{};
    NodeClock clock_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> sram_;
    std::vector<std::uint8_t> cardReader_;
    std::vector<std::uint8_t> tables_;
    int remoteOpenings_ = 0;
    std::optional<std::uint8_t> initialValue_;
    GcuUserList users_;
    GcuStores stores_;
    GcuEventLog events_;
    GcuFingerprints fingerprints_;
};

}  // namespace cynor::sim
