// Conversion of a dumped binary record file into a text file, one line per record. The
// records are L + 6 bytes, L being byte 2 of the terminal's parameter block (the length of
// the name field of its stored records):
//   0-3  packed timestamp, little-endian
//   4    first value
//   5    second value
//   6..  name, up to its first NUL, at most L characters
// A line reads "20yy/mm/dd hh:mm:ss    vv    ww    name" and ends in CR LF; the second form
// adds four spaces and the 16-bit value of the record's last two bytes (low byte first) as
// five digits before the CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

enum class LineForm {
    Plain,      // date-time, both values and the name
    WithValue,  // the same, then the 16-bit value of the record's last two bytes
};

inline constexpr std::size_t kRecordTimestampOffset = 0;
inline constexpr std::size_t kRecordFirstValueOffset = 4;
inline constexpr std::size_t kRecordSecondValueOffset = 5;
inline constexpr std::size_t kRecordNameOffset = 6;
inline constexpr std::size_t kRecordFixedBytes = 6;
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxRecordSize = kRecordFixedBytes + kMaxNameLength;

// The longest line: 39 bytes around the name in the first form (CR LF included), 9 more in
// the second, and a name of 255 characters.
inline constexpr std::size_t kPlainLineFixedBytes = 39;
inline constexpr std::size_t kValueLineFixedBytes = 48;
inline constexpr std::size_t kMaxLineLength = kValueLineFixedBytes + kMaxNameLength;
using LineSpan = std::span<char, kMaxLineLength>;

// The parameter read that gives L always waits this long for each read.
inline constexpr std::uint32_t kParameterReadTimeoutMs = 5000;

// Formats one record as its line, CR LF included, into line; returns the line's length. The
// record's size gives L (size - 6); a record of fewer than 6 or more than 261 bytes gives no
// line (0).
std::size_t formatRecordLine(ConstBytes record, LineForm form, LineSpan line);

// Reads L from the terminal's parameter block (with parameterCall's handle and errorDetail,
// waiting 5000 ms), then converts the binary file into the text file. 0; the parameter read's
// failure (no file touched); or 1023 when the binary file cannot be opened or read, or the
// text file cannot be created or written (the text file is created before the binary file's
// failure is reported, and is then empty or holds the lines converted so far), or the text
// file is the binary file itself (both left as they were), or a link the symlink rule refuses
// (nothing written).
int convertToText(const Call& parameterCall, const char* binaryPath, const char* textPath,
                  LineForm form);

// Converts the binary file of records of nameLength + 6 bytes (nameLength at most 255) into the
// text file: 0, or 1023 as for convertToText.
int convertFile(const char* binaryPath, const char* textPath, std::size_t nameLength,
                LineForm form);

}  // namespace cynor::gcu
