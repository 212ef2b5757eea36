// Bytes as hexadecimal text and back, in the same forms for the tool, the simulator and the
// tests. Read: digit pairs of either case, "0102", "01 02", "0x0102", "01:02", "0x01,0x02" (blanks,
// tabs, colons, dashes and commas between pairs; a 0x at the start of each group).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/parsed.h"

namespace cynor::util {

// Spaced: "0A 1B 2C", upper-case pairs separated by single blanks. Compact: "0A1B2C".
enum class HexStyle { Spaced, Compact };
std::string toHex(std::span<const std::uint8_t> bytes, HexStyle style = HexStyle::Spaced);

// The first `most` bytes spaced, then " ... (N bytes)" when there were more.
std::string toHexAbbreviated(std::span<const std::uint8_t> bytes, std::size_t most);

// The bytes of a hex text (an empty text gives none), or the reason with the text quoted and
// cut short: "not a hex byte text: 'TEXT'", or kHexDigitAlone and ": 'TEXT'".
inline constexpr std::string_view kHexDigitAlone = "hex bytes need two digits each";
Parsed<std::vector<std::uint8_t>> parseHex(std::string_view text);

}  // namespace cynor::util
