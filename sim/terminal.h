// What every simulated terminal is to the server that serves it: a family and an address, an
// answer to each request addressed to it, its own reply pacing, and a card swipe for the
// synthetic events of cynor-sim. NodeTerminal and GcuTerminal are the two families'
// (terminal_family.h registers them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

#include "frames.h"
#include "reply_pacing.h"
#include "stream_script.h"

namespace cynor::sim {

class Terminal {
public:
    Terminal(Family family, std::uint16_t address) : family_(family), address_(address) {}
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Family family() const { return family_; }
    std::uint16_t address() const { return address_; }

    // Answers one request addressed to this terminal. Thread-safe.
    virtual Reply handle(const Request& request) = 0;
    // "node 1", "gcu 1 (412)": how cynor-sim names it.
    virtual std::string describe() const = 0;
    // A card swipe at the packed time, with the card number's decimal digits; nothing happens
    // when `mostWaiting` swipes or more wait for a host already.
    virtual void swipeCard(std::uint32_t timestamp, const std::string& cardNumber,
                           std::size_t mostWaiting) = 0;

    // How late and in how many pieces the terminal answers (reply_pacing.h). Thread-safe.
    void setReplyPacing(const ReplyPacing& pacing);
    ReplyPacing replyPacing() const;
    // The honest reply's script timed by the pacing.
    StreamScript pacedReply(StreamScript honest);

private:
    const Family family_;
    const std::uint16_t address_;
    mutable std::mutex pacingMutex_;
    ReplyPacing pacing_;
    std::mt19937 jitter_{address_};
};

}  // namespace cynor::sim
