#include "log_walk.h"

namespace cynor::gateway {
namespace {

constexpr int kLastLogAddress = 0xFFFF;

}  // namespace

WalkRound walkLogRound(const LogPosition& from, const LogReader& read, const LogCommit& commit,
                       int maxReads) {
    WalkRound round{from};
    LogPosition& at = round.position;
    std::vector<std::uint8_t> carry = at.carry;
    auto current = read(at.address, carry);
    if (!current) return round;
    const bool shorter = static_cast<int>(current->size()) < at.taken;
    const bool rewritten = !shorter && at.taken > 0 && !at.last.empty() &&
                           (*current)[static_cast<std::size_t>(at.taken - 1)].raw != at.last;
    if (shorter || rewritten) {
        // The log was emptied on the terminal: its new entries start at address 0.
        at = LogPosition{};
        commit({}, at);
        round.restarted = true;
        return round;
    }
    if (static_cast<int>(current->size()) > at.taken) {
        std::vector<CollectedRecord> fresh(current->begin() + at.taken, current->end());
        at.taken = static_cast<int>(current->size());
        at.last = current->back().raw;
        round.stored += fresh.size();
        commit(std::move(fresh), at);
    }
    for (int reads = 1; reads < maxReads && at.address < kLastLogAddress; ++reads) {
        std::vector<std::uint8_t> next = carry;
        auto more = read(at.address + 1, next);
        if (!more || more->empty()) break;
        at = LogPosition{at.address + 1, carry, static_cast<int>(more->size()), more->back().raw};
        round.stored += more->size();
        commit(std::move(*more), at);
        carry = std::move(next);
    }
    return round;
}

}  // namespace cynor::gateway
