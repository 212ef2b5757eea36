/*
 * Turns each traced piece into one line of text and flushes it at once. The constructor reads the
 * wall and monotonic clocks together, and line() uses that pair to convert a piece's monotonic
 * stamp to local time. print() only writes what line() builds.
 */
#include "trace_printer.h"

#include <chrono>
#include <ctime>

#include "cynor.h"
#include "hex.h"

namespace cynor::cli {
namespace {

std::uint64_t microsecondsOf(auto duration) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

}  // namespace

TracePrinter::TracePrinter(std::FILE* out) : out_(out) {
    wallAtStart_ = microsecondsOf(std::chrono::system_clock::now().time_since_epoch());
    monotonicAtStart_ = microsecondsOf(std::chrono::steady_clock::now().time_since_epoch());
}

std::string TracePrinter::line(int direction, int handle, FamilyHint family,
                               std::span<const std::uint8_t> bytes,
                               std::uint64_t monotonicMicroseconds) const {
    // A piece stamped before the printer existed makes the unsigned difference wrap; the signed
    // cast turns it negative and the next line clamps it to zero. With a start of 1000 and a piece
    // at 990, elapsed is -10 and the start time is shown.
    const auto elapsed = static_cast<std::int64_t>(monotonicMicroseconds - monotonicAtStart_);
    const std::uint64_t wall = wallAtStart_ + static_cast<std::uint64_t>(elapsed > 0 ? elapsed : 0);
    // Whole seconds go to localtime_r and the remainder is printed as six digits: 5000123 gives
    // second 5 and fraction 000123.
    const auto seconds = static_cast<std::time_t>(wall / 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%06u %d %s %zu  ", local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<unsigned>(wall % 1000000), handle,
                  direction == CYNOR_TRACE_WRITTEN ? ">>" : "<<", bytes.size());
    std::string text = stamp + toHex(bytes);
    if (const auto header = decodeFrameHeader(bytes, direction == CYNOR_TRACE_WRITTEN, family)) {
        text += "  | " + describeFrameHeader(*header);
    }
    return text;
}

void TracePrinter::print(int direction, int handle, FamilyHint family,
                         std::span<const std::uint8_t> bytes, std::uint64_t monotonicMicroseconds) {
    const std::string text = line(direction, handle, family, bytes, monotonicMicroseconds);
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

}  // namespace cynor::cli
