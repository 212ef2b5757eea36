// Bounded byte access for building and parsing frames and records. Every write and read is
// checked against the span it works on: a write that does not fit is dropped and remembered
// (ok() turns false), a read beyond the span yields 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace cynor {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

// Appends bytes to a fixed span.
class ByteWriter {
public:
    explicit ByteWriter(Bytes target) : target_(target) {}

    void put(std::uint8_t value) {
        if (size_ < target_.size()) {
            target_[size_++] = value;
        } else {
            overflow_ = true;
        }
    }
    void putLe16(std::uint16_t value) {
        put(static_cast<std::uint8_t>(value & 0xFF));
        put(static_cast<std::uint8_t>(value >> 8));
    }
    void putLe32(std::uint32_t value) {
        putLe16(static_cast<std::uint16_t>(value & 0xFFFF));
        putLe16(static_cast<std::uint16_t>(value >> 16));
    }
    void put(ConstBytes bytes) {
        const std::size_t room = target_.size() - size_;
        const std::size_t n = std::min(room, bytes.size());
        if (n > 0) {
            std::memcpy(target_.data() + size_, bytes.data(), n);
        }
        size_ += n;
        if (n < bytes.size()) {
            overflow_ = true;
        }
    }
    void fill(std::uint8_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            put(value);
        }
    }

    std::size_t size() const { return size_; }
    bool ok() const { return !overflow_; }
    Bytes written() const { return target_.first(size_); }

private:
    Bytes target_;
    std::size_t size_ = 0;
    bool overflow_ = false;
};

// Reads fields at fixed offsets; offsets beyond the span read as 0.
class ByteReader {
public:
    explicit ByteReader(ConstBytes source) : source_(source) {}

    std::uint8_t u8(std::size_t offset) const {
        return offset < source_.size() ? source_[offset] : 0;
    }
    std::uint16_t le16(std::size_t offset) const {
        return static_cast<std::uint16_t>(u8(offset) | (u8(offset + 1) << 8));
    }
    std::uint32_t le32(std::size_t offset) const {
        return static_cast<std::uint32_t>(le16(offset)) |
               (static_cast<std::uint32_t>(le16(offset + 2)) << 16);
    }
    // Up to count bytes from offset, cut at the end of the span.
    ConstBytes slice(std::size_t offset, std::size_t count) const {
        if (offset >= source_.size()) {
            return {};
        }
        return source_.subspan(offset, std::min(count, source_.size() - offset));
    }
    std::size_t size() const { return source_.size(); }

private:
    ConstBytes source_;
};

// Copies as much of source as fits into target; returns the number of bytes copied.
inline std::size_t copyBounded(Bytes target, ConstBytes source) {
    const std::size_t n = std::min(target.size(), source.size());
    if (n > 0) {
        std::memcpy(target.data(), source.data(), n);
    }
    return n;
}

// Length of a NUL-terminated text, measured only within the span (the span's size when no
// NUL stands inside it).
inline std::size_t boundedTextLength(std::span<const char> text) {
    const auto end = std::find(text.begin(), text.end(), '\0');
    return static_cast<std::size_t>(end - text.begin());
}

// The characters of a NUL-terminated text before its NUL, at most max of them; never reads
// past the NUL. A NULL text is empty.
inline std::string_view leadingText(const char* text, std::size_t max) {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length < max && text[length] != '\0') {
        ++length;
    }
    return {text, length};
}

// Views a caller's pointer with a stated size as a span; a NULL pointer or a size below 1
// gives an empty span.
template <typename T>
std::span<T> callerSpan(T* pointer, long long size) {
    if (pointer == nullptr || size <= 0) {
        return {};
    }
    return {pointer, static_cast<std::size_t>(size)};
}

}  // namespace cynor
