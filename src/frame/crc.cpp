// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR, one table look-up per
// byte.
#include "frame/crc.h"

#include <array>
#include <cstddef>

namespace cynor::frame {
namespace {

constexpr std::uint16_t kReflectedPolynomial = 0xA001;

// Entry i is the byte i run through eight reflected shift-and-XOR steps.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto value = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            // The low bit is taken before the shift drops it, as it decides whether the polynomial
            // is applied.
            const bool carry = (value & 1u) != 0;
            value = static_cast<std::uint16_t>(value >> 1);
            if (carry) {
                value = static_cast<std::uint16_t>(value ^ kReflectedPolynomial);
            }
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

// Checks the generated table at compile time, so a wrong polynomial or shift direction stops the
// build.
static_assert(kCrcTable[0] == 0x0000 && kCrcTable[1] == 0xC0C1 && kCrcTable[2] == 0xC181 &&
              kCrcTable[3] == 0x0140);

}  // namespace

std::uint16_t computeFrameCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        // The low CRC byte XOR the data byte picks the entry. For the single byte 0x01 that is
        // entry 1, giving 0xC0C1.
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFFu]);
    }
    return crc;
}

bool frameCrcMatches(std::span<const std::uint8_t> frame) {
    // Without this test the unsigned subtraction below would wrap.
    if (frame.size() < kFrameTrailerSize) {
        return false;
    }
    const std::size_t checked = frame.size() - kFrameTrailerSize;
    const std::uint16_t crc = computeFrameCrc(frame.first(checked));
    // The frame 01 C1 C0 03 passes; its last byte is not compared here, so callers test the end
    // byte separately.
    return frame[checked] == (crc & 0xFFu) && frame[checked + 1] == (crc >> 8);
}

}  // namespace cynor::frame
