#include "hex.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_errors.h"
#include "util/hex_text.h"
#include "util/number_text.h"

namespace cynor::cli {

std::string toHex(std::span<const std::uint8_t> bytes) { return util::toHex(bytes); }

Bytes parseHex(std::string_view text) {
    auto bytes = util::parseHex(text);
    if (!bytes) throw UsageError(bytes.error());
    return std::move(bytes).value();
}

long long parseNumber(std::string_view text, long long low, long long high, std::string_view what) {
    const auto value = util::parseNumber(text, low, high);
    if (!value) throw UsageError(std::string(what) + " " + value.error());
    return *value;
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
