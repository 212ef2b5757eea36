// Card payloads of the card-list commands: raw card bytes padded to 14 bytes, or a digit text
// packed two digits to a byte and padded to 7 bytes, both with 0xFF filler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace cynor::node {

inline constexpr std::size_t kRawCardSize = 14;
inline constexpr std::size_t kPackedCardSize = 7;
inline constexpr std::size_t kMaxDigitCount = 2 * kPackedCardSize;
inline constexpr std::uint8_t kCardFiller = 0xFF;

using RawCardPayload = std::array<std::uint8_t, kRawCardSize>;
using PackedCardPayload = std::array<std::uint8_t, kPackedCardSize>;

// The card bytes (at most 14 are taken), then 0xFF.
RawCardPayload rawCardPayload(ConstBytes card);

// digits holds the digits to pack (at most 14 are taken; the caller's text up to its NUL or its
// count, whichever is shorter, so a missing character counts as the end of the text). Each pair
// becomes one byte, read as hexadecimal: "12" gives 0x12. A pair whose first character is no
// hexadecimal digit gives 0x00, one whose second is none gives the first digit's value. An odd
// count ends in the last digit's half-byte and 0xF; the character after the counted digits is
// never read.
PackedCardPayload packDigits(std::string_view digits, std::size_t digitCount);

}  // namespace cynor::node
