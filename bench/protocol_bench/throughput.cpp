// Byte rates: the frame checksum over the frame sizes the engines meet, and the text conversion
// as bin_to_text_bench measured it in the same run, beside `cat` of the same text.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "context.h"
#include "frame/crc.h"
#include "measure.h"

namespace cynor::bench {
namespace {

// Decimal megabytes, so a rate here is not comparable with one counted in units of 1048576 bytes.
constexpr double kMegabyte = 1e6;
// The least time spent on each frame size. The clock is read only between batches, so a run goes
// on past it by up to one batch.
constexpr double kCrcRunMs = 150;

double crcRate(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low eight bits: index 8 gives 255, and index 9 gives 286, stored as
        // 30. The pattern is the same in every run.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    // Being volatile, it forces each checksum to be stored, so the compiler cannot drop the calls
    // as unused work.
    volatile std::uint16_t sink = 0;
    std::size_t rounds = 0;
    std::size_t processed = 0;
    const auto start = WallClock::now();
    double elapsed = 0;
    while (elapsed < kCrcRunMs) {
        // Reading the clock once per 64 checksums keeps its cost small beside the short frames,
        // where a single checksum takes very little time.
        for (int i = 0; i < 64; ++i) {
            sink = static_cast<std::uint16_t>(sink ^ frame::computeFrameCrc(bytes));
            processed += size;
        }
        ++rounds;
        elapsed = millisecondsBetween(start, WallClock::now());
    }
    // Divides by the time really elapsed, not the planned one: 300,000,000 bytes in 150 ms are 300
    // / 0.15 = 2000 MB/s.
    return static_cast<double>(processed) / kMegabyte / (elapsed / 1000.0);
}

// Reads pairs of a name and a number separated by white space. Reading stops at the first pair
// that does not parse, a repeated name keeps its last value, and a file that cannot be opened
// gives an empty map.
std::map<std::string, double> readResults(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value) {
        values[key] = value;
    }
    return values;
}

}  // namespace

bool runThroughput(Context& context) {
    const std::string section = "Byte rates";
    for (const std::size_t size : {std::size_t{13}, std::size_t{277}, std::size_t{1024},
                                   std::size_t{65546}, std::size_t{1'000'000}}) {
        const double rate = crcRate(size);
        context.report.add({.section = section,
                            .name = "CRC-16 over " + std::to_string(size) + " bytes",
                            .measure = "MB/s",
                            .library = fixed(rate, 0),
                            .floor = "-",
                            .ratio = std::nullopt,
                            .goal = "",
                            .met = std::nullopt,
                            .values = {{"bytes", static_cast<double>(size)}, {"mb_per_s", rate}}});
    }
    // The conversion rows are optional: with no path set, the checksum rows alone are a success. A
    // path that yields no values is a failure, though the checksum rows stay in the report.
    if (context.settings.conversionResults.empty()) {
        return true;
    }
    auto values = readResults(context.settings.conversionResults);
    if (values.empty()) {
        std::fprintf(stderr, "no conversion results in %s\n",
                     context.settings.conversionResults.c_str());
        return false;
    }
    // Looking up a missing name with [] inserts 0, so an absent figure is shown as 0 instead of
    // stopping the run. The row helper therefore leaves out the ratio when copy is 0.
    const double cat = values["cat_to_null_mb_per_s"];
    const double copy = values["cat_to_file_mb_per_s"];
    const std::string records =
        fixed(values["records"], 0) + " records, " + fixed(values["text_mb"], 1) + " MB of text";
    const auto row = [&](const char* name, const char* key) {
        const double rate = values[key];
        context.report.add({.section = section,
                            .name = std::string(name) + " (" + records + ")",
                            .measure = "text MB/s; floor: cat > file",
                            .library = fixed(rate, 1),
                            .floor = fixed(copy, 1),
                            .ratio = copy > 0 ? std::optional<double>(rate / copy) : std::nullopt,
                            .goal = "",
                            .met = std::nullopt,
                            .values = {{"text_mb_per_s", rate},
                                       {"cat_to_file_mb_per_s", copy},
                                       {"cat_to_null_mb_per_s", cat},
                                       {"records_per_s", values[std::string(key) + "_records"]}}});
    };
    row("vqQEL412BinToTxt, parameter read excluded", "first_form_mb_per_s");
    row("vqQEL412BinToTxt2, parameter read excluded", "second_form_mb_per_s");
    context.report.add({.section = section,
                        .name = "cat of the same text > /dev/null",
                        .measure = "MB/s",
                        .library = "-",
                        .floor = fixed(cat, 1),
                        .ratio = std::nullopt,
                        .goal = "",
                        .met = std::nullopt,
                        .values = {{"cat_to_null_mb_per_s", cat}}});
    return true;
}

}  // namespace cynor::bench
