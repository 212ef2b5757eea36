/*
 * Renders the collected rows twice, as an aligned table on stdout and as a JSON document. The
 * table takes two passes over the rows: the first finds the widest cell of each column, the second
 * pads and prints. The JSON is written piece by piece, with strings escaped by jsonText and
 * measured doubles formatted by jsonNumber. Both outputs query the machine and the clock anew, so
 * their dates can differ when the minute changes between them.
 */
#include "report.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace cynor::bench {
namespace {

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        // With position 0, rfind can match only at the start of the line, which makes this a
        // prefix test. The first matching entry decides, even on a machine with mixed cores.
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                return line.substr(colon + 2);
            }
        }
    }
    return "unknown";
}

// Cores this process may run on (what taskset leaves it), and those the machine has.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::thread::hardware_concurrency();
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string kernel() {
    utsname name{};
    if (::uname(&name) != 0) {
        return "unknown";
    }
    return std::string(name.sysname) + " " + name.release;
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// JSON has no infinity or NaN, so a ratio over a zero floor becomes null. Six significant digits
// are kept: 1234567 is written as 1.23457e+06.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// An unset result means the row was not judged and leaves the cell blank, which is different from
// a missed goal.
std::string verdict(const Row& row) {
    if (!row.met) {
        return "";
    }
    return *row.met ? "met" : "MISSED";
}

// Display width of UTF-8 text: bytes that do not continue a character.
std::size_t width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte letter counts as one
        // column. Characters that a terminal draws two columns wide still count as one.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Padding is done by hand because a printf field width counts bytes, not characters. Text wider
// than the column is appended whole, never cut.
void pad(std::string& line, const std::string& text, std::size_t columns, bool right) {
    const std::size_t used = width(text);
    const std::string fill(columns > used ? columns - used : 0, ' ');
    line += right ? fill + text : text + fill;
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Report::print() const {
    std::printf("CYNOR protocol benchmark: %u cores usable of %u (%s), %s, %s\n", usableCores(),
                std::thread::hardware_concurrency(), cpuModel().c_str(), kernel().c_str(),
                today().c_str());
    if (!repetitions_.empty()) {
        std::printf("%s\n", repetitions_.c_str());
    }
    const char* headings[] = {"Row", "Measure", "Library", "Floor", "Ratio", "Goal", ""};
    constexpr std::size_t kColumns = 7;
    std::size_t widths[kColumns];
    for (std::size_t c = 0; c < kColumns; ++c) {
        widths[c] = width(headings[c]);
    }
    // The order here must match the headings, and the number of cells must equal kColumns, since
    // the loops below index both by the same column number.
    const auto cells = [](const Row& row) {
        return std::vector<std::string>{
            row.name, row.measure, row.library, row.floor, row.ratio ? fixed(*row.ratio, 4) : "",
            row.goal, verdict(row)};
    };
    for (const Row& row : rows_) {
        const auto texts = cells(row);
        for (std::size_t c = 0; c < kColumns; ++c) {
            widths[c] = std::max(widths[c], width(texts[c]));
        }
    }
    const auto printLine = [&](const std::vector<std::string>& texts) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Columns 2 to 4 hold the library, floor and ratio figures and are aligned right; the
            // others are text and aligned left.
            pad(line, texts[c], widths[c], c >= 2 && c <= 4);
            line += c + 1 < kColumns ? "  " : "";
        }
        // An empty verdict is padded with blanks like any other cell, so they are trimmed from the
        // end of the line.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::printf("%s\n", line.c_str());
    };
    std::size_t total = 0;
    for (const std::size_t w : widths) {
        total += w + 2;
    }
    // The sum counts a two-blank gap after every column, but the last one has none. Widths of 10
    // and 5 would give 10 + 2 + 5 = 17 dashes.
    const std::string rule(total - 2, '-');
    printLine({headings, headings + kColumns});
    std::string section;
    for (const Row& row : rows_) {
        // Only the previous row's section is compared, so rows of one section have to be added one
        // after another, or its heading is printed again.
        if (row.section != section) {
            section = row.section;
            std::printf("%s\n", rule.c_str());
            std::printf("%s\n", section.c_str());
        }
        printLine(cells(row));
    }
    std::printf("%s\n", rule.c_str());
    for (const std::string& line : notes_) {
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

bool Report::writeJson(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "{\n  \"machine\": {\"cores_usable\": %u, \"cores\": %u, \"cpu\": %s, ",
                 usableCores(), std::thread::hardware_concurrency(), jsonText(cpuModel()).c_str());
    std::fprintf(out, "\"kernel\": %s},\n", jsonText(kernel()).c_str());
    std::fprintf(out, "  \"date\": %s,\n  \"repetitions\": %s,\n  \"rows\": [\n",
                 jsonText(today()).c_str(), jsonText(repetitions_).c_str());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        std::fprintf(out, "    {\"section\": %s, \"name\": %s, \"measure\": %s, ",
                     jsonText(row.section).c_str(), jsonText(row.name).c_str(),
                     jsonText(row.measure).c_str());
        // Library and floor go out as the strings shown in the table, "-" included; a reader that
        // needs numbers takes them from "values".
        std::fprintf(out, "\"library\": %s, \"floor\": %s, \"ratio\": %s, \"goal\": %s, ",
                     jsonText(row.library).c_str(), jsonText(row.floor).c_str(),
                     row.ratio ? jsonNumber(*row.ratio).c_str() : "null",
                     jsonText(row.goal).c_str());
        std::fprintf(out, "\"met\": %s, \"values\": {",
                     row.met ? (*row.met ? "true" : "false") : "null");
        for (std::size_t v = 0; v < row.values.size(); ++v) {
            std::fprintf(out, "%s%s: %s", v == 0 ? "" : ", ", jsonText(row.values[v].first).c_str(),
                         jsonNumber(row.values[v].second).c_str());
        }
        std::fprintf(out, "}}%s\n", i + 1 < rows_.size() ? "," : "");
    }
    std::fprintf(out, "  ],\n  \"notes\": [");
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        std::fprintf(out, "%s\n    %s", i == 0 ? "" : ",", jsonText(notes_[i]).c_str());
    }
    std::fprintf(out, "%s]\n}\n", notes_.empty() ? "" : "\n  ");
    // Closing flushes what is still buffered, so a write error that shows up only at this point
    // also makes the result false.
    return std::fclose(out) == 0;
}

}  // namespace cynor::bench
