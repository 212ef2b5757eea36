/*
 * Converts between bytes and hex text, checks numbers typed on the command line, and moves whole
 * host files in and out of memory. fileOrHex joins two of these paths by handing its argument to
 * readFile or to parseHex. Bad text ends as UsageError and a failing host file as FileError, which
 * main turns into different exit codes.
 */
#include "hex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_errors.h"

namespace cynor::cli {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Three characters per byte cover two digits and a separator, so the text never has to grow.
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

Bytes parseHex(std::string_view text) {
    Bytes bytes;
    // high holds the first digit of a pair, or -1 between pairs. For "1B" it keeps 1, then 1 * 16
    // + 11 gives 27.
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A prefix is recognised only between pairs. This step and the loop's own together skip
        // both of its characters.
        if (high < 0 && c == '0' && i + 1 < text.size() &&
            (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (c == ' ' || c == ':' || c == '-' || c == ',' || c == '\t') {
            // A separator inside a pair is an error, so "A B" is not read as AB.
            if (high >= 0)
                throw UsageError("hex bytes need two digits each: '" + std::string(text) + "'");
            continue;
        }
        const int value = digitValue(c);
        if (value < 0) throw UsageError("not a hex byte text: '" + std::string(text) + "'");
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) throw UsageError("hex bytes need two digits each: '" + std::string(text) + "'");
    return bytes;
}

long long parseNumber(std::string_view text, long long low, long long high, std::string_view what) {
    const std::string copy(text);
    char* end = nullptr;
    // strtoll reports overflow through errno, which must be cleared first. Base 0 lets the prefix
    // choose the radix, so "0x10" gives 16.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    if (copy.empty() || end == nullptr || *end != '\0' || errno != 0 || value < low ||
        value > high) {
        throw UsageError(std::string(what) + " must be a number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not '" + copy + "'");
    }
    return value;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot open '" + path + "' for reading");
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileError("cannot read '" + path + "'");
    return bytes;
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError("cannot open '" + path + "' for writing");
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw FileError("cannot write '" + path + "'");
}

Bytes fileOrHex(const std::string& argument) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined gives false instead of an
    // exception, and is then tried as hex. An existing file wins even when its name, such as "0A",
    // is also valid hex.
    if (std::filesystem::is_regular_file(argument, error)) return readFile(argument);
    return parseHex(argument);
}

}  // namespace cynor::cli
