// Byte strings for tests: counting patterns, padding, texts, hexadecimal text in both
// directions, and a buffer with a marked tail. Pure C++: the Windows test programs build it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cynor::test {

using Bytes = std::vector<std::uint8_t>;

// first, first + step, first + 2 * step, ... (mod 256), so that misplaced bytes show.
Bytes counting(std::size_t count, std::uint8_t first = 0, std::uint8_t step = 1);

// The bytes, cut or filled with fill up to size.
Bytes padded(Bytes bytes, std::size_t size, std::uint8_t fill = 0x00);

// The characters of a text as bytes, without a NUL.
Bytes textBytes(std::string_view text);

// A fixed-width text field: the characters, then zeros up to size.
Bytes textField(std::string_view text, std::size_t size);

// size bytes from data on, e.g. a field of a record.
Bytes bytesOf(const void* data, std::size_t size);

// The parts one after the other.
Bytes concat(std::initializer_list<Bytes> parts);

// "19 00 01": two upper-case digits a byte, separated by blanks.
std::string toHex(std::span<const std::uint8_t> bytes);

// The bytes of a hexadecimal text in the forms util/hex_text.h reads ("19 00 01", "190001",
// "0x1900"). Throws std::invalid_argument for any other character or an odd number of digits.
Bytes fromHex(std::string_view text);

// A buffer with a marked tail, to prove that nothing was written past a stated size.
class GuardedBuffer {
public:
    static constexpr std::uint8_t kMark = 0xA7;
    static constexpr std::size_t kTail = 64;

    explicit GuardedBuffer(std::size_t size) : bytes_(size + kTail, kMark), size_(size) {}

    unsigned char* data() { return bytes_.data(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    std::size_t size() const { return size_; }
    Bytes first(std::size_t n) const;
    // True when no byte from offset on (within the guarded tail) was changed.
    bool untouchedFrom(std::size_t offset) const;

private:
    Bytes bytes_;
    std::size_t size_;
};

}  // namespace cynor::test
