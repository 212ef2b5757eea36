// The card list of a simulated node-addressed terminal and its card memory. Not locked: the
// terminal that owns it guards it.
//
// Cards arrive as 14 raw bytes or 7 packed-digit bytes, both padded with 0xFF; the trailing
// 0xFF filler is stripped, so a card is the bytes before it. Card memory holds one 16-byte slot
// per card in the order the cards were added: the card bytes padded with 0xFF to 14 bytes, the
// number of card bytes, then 0x00. Free slots are all 0xFF. One card-memory address is a page
// of 19 slots (304 bytes): address a starts at slot 19 * a.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keyed_list.h"

namespace cynor::sim {

class NodeCardList {
public:
    static constexpr std::size_t kRawPayloadSize = 14;
    static constexpr std::size_t kPackedPayloadSize = 7;
    static constexpr std::size_t kSlotSize = 16;
    static constexpr std::size_t kSlotsPerPage = 19;
    static constexpr std::size_t kPageSize = kSlotSize * kSlotsPerPage;  // 304
    static constexpr std::size_t kMaxCards = 4096;
    static constexpr std::uint8_t kFiller = 0xFF;

    enum class Outcome { Done, BadRequest, NotFound, Full };

    // Adds the card a 14- or 7-byte payload carries; a card already listed stays listed once.
    // Other payload sizes and a payload of filler only are bad requests.
    Outcome add(const std::vector<std::uint8_t>& payload);
    // Removes the card whose bytes equal the payload's, filler stripped.
    Outcome remove(const std::vector<std::uint8_t>& payload);
    void clear() { cards_.clear(); }

    // In the order they were added.
    std::vector<std::vector<std::uint8_t>> cards() const { return cards_.values(); }
    std::vector<std::uint8_t> page(std::uint16_t address) const;

private:
    KeyedList<std::vector<std::uint8_t>> cards_;  // by their bytes
};

}  // namespace cynor::sim
