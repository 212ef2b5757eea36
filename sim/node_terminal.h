// A simulated node-addressed terminal: a clock, a 64 KiB memory, a card list with its card
// memory and a transaction log with its polling queue, driven by the commands below. Every
// reply's data area (from reply byte 10) begins with the command byte, so that the library's
// offsets hold:
//
//   1  read:  the 7 clock bytes (reply bytes 11-17).       write: sets the clock (7 bytes).
//   11 write: the 4-byte memory request (address low, high, 0x00, count with 0 for 256).
//   11 read:  the bytes the last memory request named (none before the first request).
//   12 write: memory request, then count bytes to store.
//   4  write: adds a card (14 raw or 7 packed bytes, 0xFF filler).   6: deletes a card.
//   7, 8:     empty the card list, the log.                           9: accepted, counted.
//   15, 16:   address (16 bits, low byte first); the reply adds the address and one page of
//             card memory (304 bytes) or of log memory (256 bytes).
//   20 write: erases the card list and the log when the payload is kEraseFlashCode.
//   0x7E (kEchoCommand), read or write: status 0, the command byte and the payload as data. No
//             terminal has this command; it is the simulator's, for tests of the transaction
//             engine that need a reply of a chosen size and content.
//   polling frames (any command): the newest log entries.   restart frames: accepted, counted.
// Memory addresses wrap within 64 KiB. Requests of the wrong shape, a wrong erase code and the
// deletion of a card not listed are answered with status 1, a full card list with status 3.
// Every other command, in a read or a write frame, is one the terminal cannot carry out: it is
// answered with status 2 (kStatusUnknownCommand, which the library reports as 1006) and the
// command byte alone as data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "frames.h"
#include "node_cards.h"
#include "node_clock.h"
#include "node_log.h"
#include "terminal.h"

namespace cynor::sim {

class NodeTerminal final : public Terminal {
public:
    // The simulator's echo command and the status of a command the terminal does not know.
    static constexpr std::uint8_t kEchoCommand = 0x7E;
    static constexpr std::uint8_t kStatusUnknownCommand = 2;
    // The only payload command 20 accepts.
    static constexpr std::array<std::uint8_t, 4> kEraseFlashCode{0x5A, 0xA5, 0xC3, 0x3C};
    static constexpr std::size_t kMemorySize = 0x10000;
    // Memory bytes 0-9 give the version: byte 1 the model letter, byte 7 the variant letter,
    // bytes 8 and 9 the major and minor numbers ("QEL4S0 V12").
    static constexpr std::array<std::uint8_t, 10> kDefaultVersionBytes{0, 'S', 0,   0, 0,
                                                                       0, 0,   'V', 1, 2};

    explicit NodeTerminal(std::uint8_t number);

    std::uint8_t number() const { return number_; }

    // Answers one request addressed to this terminal. Thread-safe, as is every member below.
    Reply handle(const Request& request) override;
    std::string describe() const override;
    // Logs the swipe as a transaction (flag set, code 1) with the card number's digits packed.
    void swipeCard(std::uint32_t timestamp, const std::string& cardNumber,
                   std::size_t mostWaiting) override;

    NodeClock::Bytes clock() const;
    void setClock(const NodeClock::Bytes& bytes);
    void setClock(const NodeClock::Bytes& bytes, NodeClock::Mode mode);
    NodeClock::Mode clockMode() const;

    std::vector<std::uint8_t> memory(std::uint16_t address, std::size_t count) const;
    void setMemory(std::uint16_t address, const std::vector<std::uint8_t>& bytes);

    std::vector<std::vector<std::uint8_t>> cards() const;
    // Adds a card as a host's add-card command would (1 to 14 card bytes); false when the
    // bytes make no card or the list is full.
    bool addCard(const std::vector<std::uint8_t>& card);
    std::vector<std::uint8_t> cardMemoryPage(std::uint16_t address) const;

    // Changing the mode empties the log.
    void setLogMode(NodeLog::Mode mode);
    NodeLog::Mode logMode() const;
    // Records one transaction: flags gives bit 0 (flag) and bits 2-3 (code less one), card the
    // card bytes, whose number becomes the flag byte's high half-byte. False when the card does
    // not fit the mode's stride or the log is full.
    bool recordTransaction(std::uint8_t flags, std::uint32_t timestamp,
                           const std::vector<std::uint8_t>& card);
    std::vector<std::vector<std::uint8_t>> storedLogEntries() const;
    std::size_t pendingPollEntries() const;
    // Leaves only the newest count stored entries waiting for polling (fewer when fewer wait).
    void keepPendingPolls(std::size_t count);

    int eraseCount() const;
    int restartSetCount() const;
    int restartCount() const;

private:
    Reply answer(const Request& request);
    Reply clockCommand(const Request& request);
    Reply memoryCommand(const Request& request);
    Reply memoryWrite(const Request& request);
    Reply cardCommand(const Request& request);
    Reply pageCommand(const Request& request);
    Reply erase(const Request& request);

    struct MemoryRange {
        std::uint16_t address;
        std::size_t count;
    };

    std::uint8_t number_;
    mutable std::mutex mutex_;
    NodeClock clock_;
    std::vector<std::uint8_t> memory_;
    std::optional<MemoryRange> lastMemoryRequest_;
    NodeCardList cards_;
    NodeLog log_;
    int erases_ = 0;
    int restartSets_ = 0;
    int restarts_ = 0;
};

}  // namespace cynor::sim
