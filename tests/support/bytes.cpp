#include "support/bytes.h"

#include <algorithm>
#include <stdexcept>

#include "util/hex_text.h"

namespace cynor::test {

Bytes counting(std::size_t count, std::uint8_t first, std::uint8_t step) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The sum is wider than a byte and the cast keeps its low eight bits: first 250 and step 3
        // give 250, 253, 0.
        bytes[i] = static_cast<std::uint8_t>(first + i * step);
    }
    return bytes;
}

Bytes padded(Bytes bytes, std::size_t size, std::uint8_t fill) {
    bytes.resize(size, fill);
    return bytes;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A text longer than size is cut without an error.
Bytes textField(std::string_view text, std::size_t size) { return padded(textBytes(text), size); }

Bytes bytesOf(const void* data, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return Bytes(begin, begin + size);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string toHex(std::span<const std::uint8_t> bytes) { return util::toHex(bytes); }

Bytes fromHex(std::string_view text) {
    auto bytes = util::parseHex(text);
    if (!bytes) {
        throw std::invalid_argument(bytes.error());
    }
    return std::move(bytes).value();
}

// n may reach into the tail, but must not exceed size() + kTail, as nothing checks it here.
Bytes GuardedBuffer::first(std::size_t n) const {
    return Bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool GuardedBuffer::untouchedFrom(std::size_t offset) const {
    // Clamping keeps the iterator inside the vector; an offset past the end leaves an empty range,
    // which yields true.
    const std::size_t from = std::min(offset, bytes_.size());
    return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.end(),
                       [](std::uint8_t byte) { return byte == kMark; });
}

}  // namespace cynor::test
