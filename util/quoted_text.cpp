#include "util/quoted_text.h"

namespace cynor::util {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

}  // namespace

std::string escapedText(std::string_view text, std::size_t most) {
    std::string out;
    const std::size_t shown = text.size() < most ? text.size() : most;
    for (std::size_t i = 0; i < shown; ++i) {
        appendEscaped(out, static_cast<unsigned char>(text[i]));
    }
    if (text.size() > shown) out += "...";
    return out;
}

std::string quotedText(std::string_view text, std::size_t most) {
    return "'" + escapedText(text, most) + "'";
}

}  // namespace cynor::util
