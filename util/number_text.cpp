#include "util/number_text.h"

#include <charconv>
#include <optional>
#include <string>

#include "util/quoted_text.h"

namespace cynor::util {
namespace {

bool hasHexPrefix(std::string_view text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The digits of text in base (no sign, no blank), or nothing when any other character stands
// there or the value does not fit.
std::optional<long long> digitsValue(std::string_view digits, int base, bool negative) {
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    constexpr unsigned long long kMostPositive = 0x7FFF'FFFF'FFFF'FFFFULL;
    if (!negative) {
        if (magnitude > kMostPositive) return std::nullopt;
        return static_cast<long long>(magnitude);
    }
    if (magnitude > kMostPositive + 1) return std::nullopt;
    return magnitude == kMostPositive + 1 ? -static_cast<long long>(kMostPositive) - 1
                                          : -static_cast<long long>(magnitude);
}

std::optional<long long> numberValue(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (hasHexPrefix(text)) {
        if (negative) return std::nullopt;
        return digitsValue(text.substr(2), 16, false);
    }
    return digitsValue(text, 10, negative);
}

}  // namespace

Parsed<long long> parseNumber(std::string_view text, long long low, long long high) {
    const std::optional<long long> value = numberValue(text);
    if (!value || *value < low || *value > high) {
        return Parsed<long long>::failure("must be a number from " + std::to_string(low) + " to " +
                                          std::to_string(high) + ", not " + quotedText(text));
    }
    return *value;
}

}  // namespace cynor::util
