// Whole numbers given as text (options, rules, files), read alike everywhere: decimal ("42",
// "-5", "007") or hexadecimal with 0x ("0x2A", "0X2a"), within a stated range.
#pragma once

#include <string_view>

#include "util/parsed.h"

namespace cynor::util {

// The number, or "must be a number from LOW to HIGH, not 'TEXT'" (the text quoted and cut
// short); callers put the name of what was asked for in front.
Parsed<long long> parseNumber(std::string_view text, long long low, long long high);

}  // namespace cynor::util
