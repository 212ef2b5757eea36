#include "util/hex_text.h"

#include "util/quoted_text.h"

namespace cynor::util {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kCharsPerSpacedByte = 3;

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ':' || c == '-' || c == ','; }

bool hexPrefixAt(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

void appendByte(std::string& text, std::uint8_t byte) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

}  // namespace

std::string toHex(std::span<const std::uint8_t> bytes, HexStyle style) {
    std::string text;
    text.reserve(bytes.size() * kCharsPerSpacedByte);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && style == HexStyle::Spaced) text += ' ';
        appendByte(text, bytes[i]);
    }
    return text;
}

std::string toHexAbbreviated(std::span<const std::uint8_t> bytes, std::size_t most) {
    if (bytes.size() <= most) return toHex(bytes);
    return toHex(bytes.first(most)) + " ... (" + std::to_string(bytes.size()) + " bytes)";
}

Parsed<std::vector<std::uint8_t>> parseHex(std::string_view text) {
    using Result = Parsed<std::vector<std::uint8_t>>;
    const auto notHex = [&] { return Result::failure("not a hex byte text: " + quotedText(text)); };
    const auto oddDigits = [&] {
        return Result::failure(std::string(kHexDigitAlone) + ": " + quotedText(text));
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    bool groupStart = true;    // where a 0x may stand: the text's start and after a separator
    bool afterPrefix = false;  // a 0x that no digit has followed yet
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (groupStart && hexPrefixAt(text, i)) {
            ++i;
            groupStart = false;
            afterPrefix = true;
            continue;
        }
        if (isSeparator(c)) {
            if (afterPrefix) return notHex();
            if (high >= 0) return oddDigits();
            groupStart = true;
            continue;
        }
        groupStart = false;
        afterPrefix = false;
        const int value = digitValue(c);
        if (value < 0) return notHex();
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (afterPrefix) return notHex();
    if (high >= 0) return oddDigits();
    return bytes;
}

}  // namespace cynor::util
