/*
 * Builds both payloads by filling the array with 0xFF first and then overwriting it from the
 * front, so whatever the card does not reach stays filler.
 */
#include "node/card_payload.h"

#include <algorithm>

#include "common/clock_text.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kOddDigitTail = 0x0F;

}  // namespace

RawCardPayload rawCardPayload(ConstBytes card) {
    RawCardPayload payload;
    payload.fill(kCardFiller);
    copyBounded(payload, card);
    return payload;
}

PackedCardPayload packDigits(std::string_view digits, std::size_t digitCount) {
    PackedCardPayload payload;
    payload.fill(kCardFiller);
    const std::size_t count = std::min(digitCount, kMaxDigitCount);
    // Rounds an odd count up to a whole byte; the cap of 14 keeps i below 7.
    for (std::size_t i = 0; 2 * i < count; ++i) {
        const std::size_t start = 2 * i;
        const bool lastOdd = start + 1 == count;
        // substr stops at the end of the text, so a short text reads as ending there.
        const std::string_view pair =
            start < digits.size() ? digits.substr(start, lastOdd ? 1 : 2) : std::string_view{};
        const std::uint8_t value = leadingHexValue(pair);
        // "123" with a count of 3 gives 0x12, then 0x3F, then five filler bytes.
        payload[i] =
            lastOdd ? static_cast<std::uint8_t>(((value & 0x0F) << 4) | kOddDigitTail) : value;
    }
    return payload;
}

}  // namespace cynor::node
