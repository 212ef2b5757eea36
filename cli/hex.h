// Hex texts of bytes, numbers given on the command line, and host files of bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cynor::cli {

using Bytes = std::vector<std::uint8_t>;

// "0A 1B 2C": upper-case pairs separated by single blanks (util/hex_text.h).
std::string toHex(std::span<const std::uint8_t> bytes);
// The bytes of a hex text in the forms util/hex_text.h reads; throws UsageError otherwise.
Bytes parseHex(std::string_view text);
// A decimal or 0x-prefixed hexadecimal integer within [low, high] (util/number_text.h); throws
// UsageError naming what.
long long parseNumber(std::string_view text, long long low, long long high, std::string_view what);

// Reads or writes a whole host file; throws FileError.
Bytes readFile(const std::string& path);
void writeFile(const std::string& path, std::span<const std::uint8_t> bytes);
// The bytes of an existing file, or the argument read as hex when no such file exists.
Bytes fileOrHex(const std::string& argument);

}  // namespace cynor::cli
