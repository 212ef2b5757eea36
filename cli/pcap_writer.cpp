/*
 * Records channel traffic as a pcap capture. The constructor writes the file header, and each
 * write call then appends one record: times and lengths, a small pseudo-header, and the bytes.
 * Callers pass monotonic times, which are turned into wall-clock times through the pair of clock
 * readings taken at opening.
 */
#include "pcap_writer.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "app_errors.h"

namespace cynor::cli {
namespace {

constexpr std::uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr std::uint16_t kVersionMajor = 2;
constexpr std::uint16_t kVersionMinor = 4;
constexpr std::uint32_t kSnapLength = 262144;

// The width written is that of T, so callers name the type; a bare 0 would be written as an int.
template <typename T>
void put(std::FILE* file, T value) {
    // The capture is written in the host's byte order; readers tell it from the magic number.
    std::fwrite(&value, sizeof value, 1, file);
}

std::uint64_t microsecondsOf(auto duration) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

}  // namespace

PcapWriter::PcapWriter(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw FileError("cannot create capture file '" + path + "'");
    wallAtOpen_ = microsecondsOf(std::chrono::system_clock::now().time_since_epoch());
    // Callers' times must count from the same origin as this clock, since write subtracts this
    // reading from them.
    monotonicAtOpen_ = microsecondsOf(std::chrono::steady_clock::now().time_since_epoch());
    put<std::uint32_t>(file_, kMagicMicroseconds);
    put<std::uint16_t>(file_, kVersionMajor);
    put<std::uint16_t>(file_, kVersionMinor);
    put<std::int32_t>(file_, 0);   // time zone offset
    put<std::uint32_t>(file_, 0);  // timestamp accuracy
    put<std::uint32_t>(file_, kSnapLength);
    put<std::uint32_t>(file_, kLinkTypeUser0);
    // put ignores write results, so this flush is where a failure to write the header shows.
    if (std::fflush(file_) != 0) throw FileError("cannot write capture file '" + path + "'");
}

PcapWriter::~PcapWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

void PcapWriter::write(int direction, int handle, int family, std::span<const std::uint8_t> bytes,
                       std::uint64_t monotonicMicroseconds) {
    // The signed cast makes a time before the opening negative: 990 against 1000 gives -10, which
    // is raised to 0 below.
    const auto elapsed = static_cast<std::int64_t>(monotonicMicroseconds - monotonicAtOpen_);
    const std::uint64_t time =
        wallAtOpen_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
    // Leaves room for the pseudo-header within the snap length.
    const std::size_t captured =
        std::min<std::size_t>(bytes.size(), kSnapLength - kPseudoHeaderSize);
    const auto length = static_cast<std::uint32_t>(captured + kPseudoHeaderSize);
    put<std::uint32_t>(file_, static_cast<std::uint32_t>(time / 1000000));
    put<std::uint32_t>(file_, static_cast<std::uint32_t>(time % 1000000));
    put<std::uint32_t>(file_, length);
    // The full length, which exceeds the captured one when the bytes were cut.
    put<std::uint32_t>(file_, static_cast<std::uint32_t>(bytes.size() + kPseudoHeaderSize));
    // The handle goes high byte first and keeps its low 16 bits: 258 becomes 1, 2.
    const std::array<std::uint8_t, kPseudoHeaderSize> pseudo{
        static_cast<std::uint8_t>(direction), static_cast<std::uint8_t>((handle >> 8) & 0xFF),
        static_cast<std::uint8_t>(handle & 0xFF), static_cast<std::uint8_t>(family)};
    std::fwrite(pseudo.data(), 1, pseudo.size(), file_);
    std::fwrite(bytes.data(), 1, captured, file_);
    std::fflush(file_);
}

}  // namespace cynor::cli
