#include "pcap_writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "app_errors.h"

namespace cynor::cli {
namespace {

constexpr std::uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr std::uint16_t kVersionMajor = 2;
constexpr std::uint16_t kVersionMinor = 4;
constexpr std::uint32_t kSnapLength = 262144;

template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
    // The capture is written in the host's byte order; readers tell it from the magic number.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

util::StreamFile openCapture(const std::string& path) {
    try {
        return util::StreamFile(path);
    } catch (const util::OutputFileError& error) {
        throw FileError(std::string("capture file: ") + error.what());
    }
}

std::uint64_t microsecondsOf(auto duration) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

}  // namespace

PcapWriter::PcapWriter(const std::string& path) : file_(openCapture(path)) {
    wallAtOpen_ = microsecondsOf(std::chrono::system_clock::now().time_since_epoch());
    monotonicAtOpen_ = microsecondsOf(std::chrono::steady_clock::now().time_since_epoch());
    std::vector<std::uint8_t> header;
    put<std::uint32_t>(header, kMagicMicroseconds);
    put<std::uint16_t>(header, kVersionMajor);
    put<std::uint16_t>(header, kVersionMinor);
    put<std::int32_t>(header, 0);   // time zone offset
    put<std::uint32_t>(header, 0);  // timestamp accuracy
    put<std::uint32_t>(header, kSnapLength);
    put<std::uint32_t>(header, kLinkTypeUser0);
    try {
        file_.write(header);
    } catch (const util::OutputFileError& error) {
        throw FileError(std::string("capture file: ") + error.what());
    }
}

void PcapWriter::write(int direction, int handle, int family, std::span<const std::uint8_t> bytes,
                       std::uint64_t monotonicMicroseconds) noexcept {
    if (failure_) return;
    try {
        const auto elapsed = static_cast<std::int64_t>(monotonicMicroseconds - monotonicAtOpen_);
        const std::uint64_t time =
            wallAtOpen_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
        const std::size_t captured =
            std::min<std::size_t>(bytes.size(), kSnapLength - kPseudoHeaderSize);
        const auto length = static_cast<std::uint32_t>(captured + kPseudoHeaderSize);
        std::vector<std::uint8_t> packet;
        packet.reserve(16 + length);
        put<std::uint32_t>(packet, static_cast<std::uint32_t>(time / 1000000));
        put<std::uint32_t>(packet, static_cast<std::uint32_t>(time % 1000000));
        put<std::uint32_t>(packet, length);
        put<std::uint32_t>(packet, static_cast<std::uint32_t>(bytes.size() + kPseudoHeaderSize));
        const std::array<std::uint8_t, kPseudoHeaderSize> pseudo{
            static_cast<std::uint8_t>(direction), static_cast<std::uint8_t>((handle >> 8) & 0xFF),
            static_cast<std::uint8_t>(handle & 0xFF), static_cast<std::uint8_t>(family)};
        packet.insert(packet.end(), pseudo.begin(), pseudo.end());
        packet.insert(packet.end(), bytes.begin(), bytes.begin() + captured);
        file_.write(packet);
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
}

void PcapWriter::close() {
    try {
        file_.close();
    } catch (const util::OutputFileError& error) {
        if (!failure_) failure_ = error.what();
    }
    if (failure_) throw FileError("capture file: " + *failure_);
}

}  // namespace cynor::cli
