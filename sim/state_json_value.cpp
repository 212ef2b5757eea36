#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "frame/timestamp_layout.h"
#include "packed_time.h"
#include "state_json.h"
#include "util/hex_text.h"
#include "util/quoted_text.h"

namespace cynor::sim::state {
namespace {

constexpr unsigned kYearBase = frame::kPackedFirstYear;
constexpr unsigned kLastYear = frame::kPackedLastYear;
constexpr const char* kTimeForm = "expected \"YYYY-MM-DD hh:mm:ss\"";

}  // namespace

void Value::fail(const std::string& what) const { throw StateError(where_ + ": " + what); }

Value Value::at(const char* name) const {
    if (!has(name)) fail(std::string("missing field '") + name + "'");
    return Value(value_.at(name), where_ + "." + name);
}

std::vector<Value> Value::array() const {
    if (!value_.is_array()) fail("expected an array");
    std::vector<Value> items;
    items.reserve(value_.size());
    for (std::size_t i = 0; i < value_.size(); ++i) {
        items.emplace_back(value_[i], where_ + "[" + std::to_string(i) + "]");
    }
    return items;
}

void Value::expectKeys(const std::vector<const char*>& names) const {
    if (!value_.is_object()) fail("expected an object");
    for (const auto& item : value_.items()) {
        const bool known = std::any_of(names.begin(), names.end(),
                                       [&](const char* name) { return item.key() == name; });
        // The key comes from the file: it is shown escaped.
        if (!known) fail("unknown field " + util::quotedText(item.key()));
    }
}

long long Value::number(long long min, long long max) const {
    if (!value_.is_number_integer()) fail("expected a whole number");
    const long long n =
        value_.is_number_unsigned()
            ? static_cast<long long>(std::min<std::uint64_t>(value_.get<std::uint64_t>(),
                                                             std::numeric_limits<long long>::max()))
            : value_.get<long long>();
    if (n < min || n > max) {
        fail("expected a number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return n;
}

bool Value::boolean() const {
    if (!value_.is_boolean()) fail("expected true or false");
    return value_.get<bool>();
}

const std::string& Value::string() const {
    if (!value_.is_string()) fail("expected a string");
    return value_.get_ref<const std::string&>();
}

Bytes Value::hex() const {
    auto bytes = util::parseHex(string());
    if (!bytes && bytes.error().starts_with(util::kHexDigitAlone)) {
        fail("expected hexadecimal digit pairs, not an odd count of digits");
    }
    if (!bytes) fail("expected hexadecimal digit pairs (" + bytes.error() + ")");
    return std::move(bytes).value();
}

Bytes Value::latin1() const {
    const std::string& text = string();
    Bytes bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80) {
            bytes.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<std::uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
            bytes.push_back(static_cast<std::uint8_t>((c & 0x03) << 6 | (text[i + 1] & 0x3F)));
            ++i;
        } else {
            fail("expected characters U+0000 to U+00FF only");
        }
    }
    return bytes;
}

std::uint32_t Value::time() const {
    const std::string& text = string();
    unsigned fields[6] = {};
    const char separators[] = {'-', '-', ' ', ':', ':'};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 6; ++i) {
        const auto [next, error] = std::from_chars(at, end, fields[i]);
        if (error != std::errc{} || next == at) fail(kTimeForm);
        at = next;
        if (i < 5) {
            if (at == end || *at != separators[i]) fail(kTimeForm);
            ++at;
        }
    }
    if (at != end) fail(kTimeForm);
    const unsigned limits[6] = {kLastYear, 15, 31, 31, 63, 63};
    if (fields[0] < kYearBase) fail("the year must be 2000 to 2063");
    for (int i = 0; i < 6; ++i) {
        if (fields[i] > limits[i]) fail("a field is too large for the packed timestamp");
    }
    return packTimestamp(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    return util::toHex(bytes, util::HexStyle::Compact);
}

// The bytes as Latin-1 characters in UTF-8: bytes below 0x80 stay themselves.
std::string latin1Text(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

std::string timeText(std::uint32_t packed) {
    using namespace frame;
    const unsigned second = packedValue(packed, kPackedSecond);
    const unsigned minute = packedValue(packed, kPackedMinute);
    const unsigned hour = packedValue(packed, kPackedHour);
    const unsigned day = packedValue(packed, kPackedDay);
    const unsigned month = packedValue(packed, kPackedMonth);
    const unsigned year = kPackedFirstYear + packedValue(packed, kPackedYear);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour,
                  minute, second);
    return text;
}

void readMemoryPages(const Value& list, std::size_t size,
                     const std::function<void(std::size_t address, const Bytes&)>& write) {
    for (const Value& item : list.array()) {
        item.expectKeys({"address", "bytes"});
        const auto address = static_cast<std::size_t>(
            item.at("address").number(0, static_cast<long long>(size) - 1));
        write(address, item.at("bytes").hex());
    }
}

}  // namespace cynor::sim::state
