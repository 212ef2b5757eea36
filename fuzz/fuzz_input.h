// A fuzz input read from its front, one value after the other, so that seed inputs can be
// written by hand: a value of a range takes as many bytes as the range needs (low byte first),
// taken modulo the range; an input that has run out reads as the lowest values and no bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace cynor::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - at_; }

    bool boolean() { return (next() & 1) != 0; }

    template <typename T>
    T integral() {
        return inRange(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }

    template <typename T>
    T inRange(T lowest, T highest) {
        static_assert(std::is_integral_v<T>);
        if (highest <= lowest) {
            return lowest;
        }
        const auto range = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
        std::uint64_t value = 0;
        for (std::uint64_t covered = 0, shift = 0; covered < range && shift < 64; shift += 8) {
            value |= static_cast<std::uint64_t>(next()) << shift;
            covered = (covered << 8) | 0xFF;
        }
        if (range != std::numeric_limits<std::uint64_t>::max()) {
            value %= range + 1;
        }
        return static_cast<T>(static_cast<std::uint64_t>(lowest) + value);
    }

    // Up to count bytes (fewer when the input runs out).
    std::vector<std::uint8_t> bytes(std::size_t count) {
        const std::size_t n = std::min(count, remaining());
        std::vector<std::uint8_t> taken(data_ + at_, data_ + at_ + n);
        at_ += n;
        return taken;
    }

    // A length of at most longest, then that many characters.
    std::string text(std::size_t longest) {
        const std::vector<std::uint8_t> chars = bytes(inRange<std::size_t>(0, longest));
        return std::string(chars.begin(), chars.end());
    }

    std::vector<std::uint8_t> rest() { return bytes(remaining()); }
    std::string restAsText() {
        const std::vector<std::uint8_t> chars = rest();
        return std::string(chars.begin(), chars.end());
    }

private:
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace cynor::fuzz
