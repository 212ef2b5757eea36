#include "node_cards.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace cynor::sim {
namespace {

// The layout of a slot: bytes 0 to 13 hold the card, byte 14 its length, byte 15 the closing zero.
constexpr std::size_t kCardField = 14;
constexpr std::size_t kSlotLengthOffset = 14;
constexpr std::size_t kSlotEndOffset = 15;

// Only trailing filler goes: 12 FF 34 FF FF becomes 12 FF 34.
std::vector<std::uint8_t> stripFiller(const std::vector<std::uint8_t>& payload) {
    auto end = payload.end();
    while (end != payload.begin() && *(end - 1) == NodeCardList::kFiller) --end;
    return {payload.begin(), end};
}

}  // namespace

NodeCardList::Outcome NodeCardList::add(const std::vector<std::uint8_t>& payload) {
    if (payload.size() != kRawPayloadSize && payload.size() != kPackedPayloadSize) {
        return Outcome::BadRequest;
    }
    std::vector<std::uint8_t> card = stripFiller(payload);
    if (card.empty()) return Outcome::BadRequest;
    const std::string key = keyOf(card);
    if (cards_.contains(key)) return Outcome::Done;
    if (cards_.size() >= kMaxCards) return Outcome::Full;
    cards_.put(key, std::move(card));
    return Outcome::Done;
}

NodeCardList::Outcome NodeCardList::remove(const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> card = stripFiller(payload);
    if (card.empty()) return Outcome::BadRequest;
    return cards_.erase(keyOf(card)) ? Outcome::Done : Outcome::NotFound;
}

std::vector<std::uint8_t> NodeCardList::page(std::uint16_t address) const {
    std::vector<std::uint8_t> bytes(kPageSize, kFiller);
    const std::size_t first = std::size_t{address} * kSlotsPerPage;
    if (first >= cards_.size()) return bytes;
    auto card = std::next(cards_.begin(), static_cast<std::ptrdiff_t>(first));
    for (std::size_t slot = 0; slot < kSlotsPerPage && card != cards_.end(); ++slot, ++card) {
        const auto out = bytes.begin() + static_cast<std::ptrdiff_t>(slot * kSlotSize);
        std::copy_n(card->begin(), std::min(card->size(), kCardField), out);
        out[kSlotLengthOffset] = static_cast<std::uint8_t>(card->size());
        out[kSlotEndOffset] = 0x00;
    }
    return bytes;
}

}  // namespace cynor::sim
