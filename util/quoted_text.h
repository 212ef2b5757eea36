// Texts from outside (arguments, files, the wire) shown in a message: quoted, cut short, and
// every byte that is not printable ASCII escaped, so a message never carries raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cynor::util {

// The characters a quoted text shows at most by default; longer texts end in "...".
inline constexpr std::size_t kQuotedTextMost = 40;

// Printable ASCII as it is (a backslash doubled), '\n', '\r' and '\t' as such escapes, every
// other byte as \xHH; at most `most` characters of the text, then "..." when it was longer.
std::string escapedText(std::string_view text, std::size_t most = kQuotedTextMost);

// The escaped text between single quotes: 'a\x01b'.
std::string quotedText(std::string_view text, std::size_t most = kQuotedTextMost);

}  // namespace cynor::util
