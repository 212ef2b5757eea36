// Speed of the text conversions on a generated record file of more than 100 MB (L = 16, the
// name length the in-process simulated terminal reports), beside `cat` of the text written,
// in the same run. Prints one table: records per second and text MB/s of each conversion, with
// and without the parameter read that every conversion starts with (its protocol pauses alone
// take 210 ms), and the MB/s at which `cat FILE > /dev/null` reads the same text (from the
// page cache) and `cat FILE > COPY` copies it into a new file (the cost of writing it).
//
//   bin_to_text_bench [--records N] [--runs N] [--dir FOLDER] [--results FILE]
//
// --results writes the figures as "key value" lines for protocol_bench's table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cynor.h"
#include "simulator.h"

// Times two conversions of one generated record file, a bare parameter read and cat, then
// subtracts the read's best time from each conversion's to get net rates. main runs in a fixed
// order: options, record file, simulator and channel, the three library calls through best, and
// cat once the channel is closed. cat reads the text that the first conversion wrote, so it can
// only come after it. The working files share one stem and are removed after the figures are
// printed and, if asked for, saved.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// main puts this same constant into the simulator's parameter block, so the length the terminal
// reports and the layout of the generated records cannot drift apart.
constexpr std::uint8_t kNameLength = 16;
// Four timestamp bytes, two single-byte values and the name field: 4 + 2 + 16 = 22 bytes.
constexpr std::size_t kRecordSize = kNameLength + 6;
constexpr std::size_t kDefaultRecords = 5'000'000;  // 110 MB of records
constexpr int kDefaultRuns = 3;
constexpr unsigned kTimeoutMs = 1000;
// A decimal megabyte, not 2^20 bytes, so 110,000,000 bytes print as 110.0 MB.
constexpr double kMegabyte = 1e6;

struct Settings {
    std::size_t records = kDefaultRecords;
    int runs = kDefaultRuns;
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::string results;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Packs from the low bit up: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of days, 4 of months
// and the years since 2000 in the top 6. Nothing is masked, so a value too large for its field
// would spill into the next one. Midnight on 1 January 2024 gives 24 << 26 | 1 << 22 | 1 << 17 =
// 0x60420000.
std::uint32_t packTimestamp(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
    return second | (minute << 6) | (hour << 12) | (day << 17) | (month << 22) |
           ((year - 2000) << 26);
}

// Records as a terminal's event log holds them: increasing timestamps, small values, names of
// 3 to 16 characters (a full-width name has no NUL).
bool writeRecords(const std::string& path, std::size_t count) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    // The fixed seed gives the same values and names on each run, so figures from different runs
    // rest on the same input.
    std::mt19937 random(7);
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::uint8_t> block;
    block.reserve(kRecordSize * 65536);
    for (std::size_t i = 0; i < count; ++i) {
        // Folding the index into a 365-day year keeps the month below within 1 to 12. Record 61
        // falls on minute 61, which becomes 01:01 on 1 January, with second 61 % 60 = 1.
        const unsigned minuteOfYear = static_cast<unsigned>(i % (365u * 24 * 60));
        const std::uint32_t word = packTimestamp(
            2024, 1 + minuteOfYear / (31 * 24 * 60) % 12, 1 + minuteOfYear / (24 * 60) % 28,
            minuteOfYear / 60 % 24, minuteOfYear % 60, static_cast<unsigned>(i % 60));
        // Zeroed for each record, so a name shorter than 16 characters is padded with NULs.
        std::array<std::uint8_t, kRecordSize> record{};
        // Low byte first: 0x60420000 is stored as 00 00 42 60.
        for (int b = 0; b < 4; ++b) record[b] = static_cast<std::uint8_t>(word >> (8 * b));
        record[4] = static_cast<std::uint8_t>(random() % 16);
        record[5] = static_cast<std::uint8_t>(random() % 200);
        // The remainder is 0 to 13, so lengths run from 3 to 16 and the name cannot pass the end
        // of the record.
        const std::size_t nameLength = 3 + random() % (kNameLength - 2);
        for (std::size_t c = 0; c < nameLength; ++c) {
            record[6 + c] = static_cast<std::uint8_t>(kLetters[random() % kLetters.size()]);
        }
        block.insert(block.end(), record.begin(), record.end());
        // Writes go out in blocks of 65,536 records. The second condition flushes the partial
        // block at the end: 5,000,000 records make 76 full blocks and a last one of 19,264.
        if (block.size() >= kRecordSize * 65536 || i + 1 == count) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
                std::fclose(out);
                return false;
            }
            block.clear();
        }
    }
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    return std::fclose(out) == 0;
}

// `cat path > target`, timed; a negative time when it could not run.
double timeCat(const std::string& path, const std::string& target) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirection happens in the child, so this process keeps its own standard output. O_TRUNC
    // makes each run write its target from empty instead of over an earlier copy.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The argument array takes pointers to non-const char, so the words are held in local strings
    // that outlive the spawn.
    std::string program = "cat";
    std::string argument = path;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    // The clock starts before the spawn and stops after the wait, so the time includes starting
    // and ending the process.
    const auto start = Clock::now();
    pid_t child = 0;
    // The result is an error number, with 0 for success. After a failure there is no child to wait
    // for.
    const int spawned = posix_spawnp(&child, "cat", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The huge starting time lets the first run replace it through std::min without a special case.
struct Measured {
    double seconds = 1e30;  // the best run
    int result = 0;
};

// Calls run the given number of times and keeps the shortest time, which is the one least
// disturbed by other load. A failing run does not stop the loop and its time still competes, so
// callers must look at result before relying on seconds.
template <typename Run>
Measured best(int runs, Run run) {
    Measured measured;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const int result = run();
        const double seconds = secondsSince(start);
        // A later success does not overwrite this, so one failed run among several still shows in
        // the result.
        if (result != CYNOR_OK) measured.result = result;
        measured.seconds = std::min(measured.seconds, seconds);
    }
    return measured;
}

// Each option takes a value, which ++i consumes. Returns false for an unknown option, a missing
// value or a record count of 0.
bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Checked before the option is recognised, so argv[++i] below has a real argument to read.
        if (i + 1 >= argc) return false;
        if (option == "--records") {
            settings.records = std::strtoull(argv[++i], nullptr, 10);
        } else if (option == "--runs") {
            // Text that is not a number gives 0 and is raised to 1, so best and bestCat run at
            // least once.
            settings.runs = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--dir") {
            settings.folder = argv[++i];
        } else if (option == "--results") {
            settings.results = argv[++i];
        } else {
            return false;
        }
    }
    // strtoull gives 0 for text without digits, so a mistyped --records also ends here.
    return settings.records > 0;
}

// A zero for records or textBytes means the rate does not apply, and a dash fills the column. With
// 5,000,000 records in 0.8 s the rate column shows 6250000.
void printRow(const char* what, double seconds, double records, double textBytes) {
    std::printf("%-34s %9.3f", what, seconds);
    if (records > 0) {
        std::printf(" %14.0f", records / seconds);
    } else {
        std::printf(" %14s", "-");
    }
    if (textBytes > 0) {
        std::printf(" %12.1f\n", textBytes / kMegabyte / seconds);
    } else {
        std::printf(" %12s\n", "-");
    }
}

// The best of runs `cat` runs; a negative time when it could not run.
double bestCat(int runs, const std::string& path, const std::string& target) {
    // Negative stands for no run yet, so the first time is taken as it is instead of losing to a
    // starting value.
    double fastest = -1;
    for (int i = 0; i < runs; ++i) {
        const double seconds = timeCat(path, target);
        if (seconds < 0) return -1;
        fastest = fastest < 0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

// The figures as "key value" lines; rates are of the conversions without their parameter read.
void writeResults(const std::string& path, double records, double textBytes, double text2Bytes,
                  double plainSeconds, double withValueSeconds, double catToNull,
                  double catToFile) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(out, "records %.0f\n", records);
    std::fprintf(out, "text_mb %.3f\n", textBytes / kMegabyte);
    std::fprintf(out, "first_form_mb_per_s %.3f\n", textBytes / kMegabyte / plainSeconds);
    std::fprintf(out, "first_form_mb_per_s_records %.0f\n", records / plainSeconds);
    std::fprintf(out, "second_form_mb_per_s %.3f\n", text2Bytes / kMegabyte / withValueSeconds);
    std::fprintf(out, "second_form_mb_per_s_records %.0f\n", records / withValueSeconds);
    // The two cat lines are left out together when either measurement failed, so a reader of the
    // file must accept that these keys may be absent.
    if (catToNull > 0 && catToFile > 0) {
        std::fprintf(out, "cat_to_null_mb_per_s %.3f\n", textBytes / kMegabyte / catToNull);
        std::fprintf(out, "cat_to_file_mb_per_s %.3f\n", textBytes / kMegabyte / catToFile);
    }
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: bin_to_text_bench [--records N] [--runs N] [--dir FOLDER] "
                     "[--results FILE]\n");
        return 2;
    }
    // The process number keeps two benchmarks running in the same folder from overwriting each
    // other's files.
    const std::string stem =
        (settings.folder / ("cynor-bench-" + std::to_string(::getpid()))).string();
    const std::string binary = stem + ".bin";
    const std::string text = stem + ".txt";
    const std::string text2 = stem + "-2.txt";
    if (!writeRecords(binary, settings.records)) {
        std::fprintf(stderr, "cannot write %s\n", binary.c_str());
        return 1;
    }

    cynor::sim::Simulator simulator;
    // Port 0 asks for a free port. The one obtained is returned, and 0 signals failure, which is
    // tested below together with the channel opening.
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, cynor::sim::Family::Gcu);
    auto parameters = simulator.gcu(1).parameterBlock();
    parameters[cynor::sim::GcuTerminal::kParameterNameLengthOffset] = kNameLength;
    simulator.gcu(1).setParameterBlock(parameters);
    int handle = 0;
    if (port == 0 || vqOpenChannel(&handle, "127.0.0.1", port) != CYNOR_OK) {
        std::fprintf(stderr, "no channel to the simulator\n");
        return 1;
    }
    // Selects unit 1, the same unit whose parameter block was changed above.
    vqSetGcuID(1);

    // Timed alone because each conversion begins with this read. Its best time is later subtracted
    // from theirs to leave the cost of the conversion itself.
    const Measured parameterRead = best(settings.runs, [&] {
        unsigned char block[10];
        int count = 0;
        return vqQEL412ReadParameter(handle, block, &count, nullptr, kTimeoutMs);
    });
    // Each run converts into the same path, so what is left afterwards is the text of the last
    // run, which is measured and fed to cat below.
    const Measured plain = best(settings.runs, [&] {
        return vqQEL412BinToTxt(handle, binary.c_str(), text.c_str(), nullptr, kTimeoutMs);
    });
    const Measured withValue = best(settings.runs, [&] {
        return vqQEL412BinToTxt2(handle, binary.c_str(), text2.c_str(), nullptr, kTimeoutMs);
    });
    vqCloseChannel(handle);
    simulator.stop();

    const double records = static_cast<double>(settings.records);
    const double binaryBytes = static_cast<double>(std::filesystem::file_size(binary));
    const double textBytes = static_cast<double>(std::filesystem::file_size(text));
    const double text2Bytes = static_cast<double>(std::filesystem::file_size(text2));
    // Runs after the conversions since it needs their text. The first form's text serves both cat
    // measurements.
    const double catToNull = bestCat(settings.runs, text, "/dev/null");
    const std::string copy = stem + "-copy.txt";
    const double catToFile = bestCat(settings.runs, text, copy);

    std::printf(
        "records: %zu of %zu bytes (L = %u), %.1f MB in; text %.1f MB (first form), "
        "%.1f MB (second form); best of %d runs\n\n",
        settings.records, kRecordSize, kNameLength, binaryBytes / kMegabyte, textBytes / kMegabyte,
        text2Bytes / kMegabyte, settings.runs);
    std::printf("%-34s %9s %14s %12s\n", "", "seconds", "records/s", "text MB/s");
    printRow("parameter read alone", parameterRead.seconds, 0, 0);
    printRow("vqQEL412BinToTxt", plain.seconds, records, textBytes);
    // With a read of 0.215 s and a conversion of 0.915 s, this row shows 0.700 s and its rates are
    // worked out from that.
    printRow("  less the parameter read", plain.seconds - parameterRead.seconds, records,
             textBytes);
    printRow("vqQEL412BinToTxt2", withValue.seconds, records, text2Bytes);
    printRow("  less the parameter read", withValue.seconds - parameterRead.seconds, records,
             text2Bytes);
    if (catToNull > 0 && catToFile > 0) {
        printRow("cat of the text > /dev/null", catToNull, 0, textBytes);
        printRow("cat of the text > a new file", catToFile, 0, textBytes);
    } else {
        std::printf("cat could not run\n");
    }

    if (!settings.results.empty()) {
        writeResults(settings.results, records, textBytes, text2Bytes,
                     plain.seconds - parameterRead.seconds,
                     withValue.seconds - parameterRead.seconds, catToNull, catToFile);
    }

    std::filesystem::remove(binary);
    std::filesystem::remove(text);
    std::filesystem::remove(text2);
    std::filesystem::remove(copy);
    // The table is printed and the files are removed even after a failed call. The failure then
    // shows in the message and in exit code 1, while wrong usage exits with 2.
    const bool failed = parameterRead.result != 0 || plain.result != 0 || withValue.result != 0;
    if (failed) {
        std::fprintf(stderr, "a conversion failed: %d %d %d\n", parameterRead.result, plain.result,
                     withValue.result);
    }
    return failed ? 1 : 0;
}
