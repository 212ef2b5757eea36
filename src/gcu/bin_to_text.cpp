// The text conversion: lines built from digit tables straight into a large output block, the
// binary file read in blocks of whole records, so that a file of any size takes one read and
// one write per megabyte.
#include "gcu/bin_to_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/last_error.h"
#include "cynor.h"
#include "frame/timestamp.h"
#include "gcu/config.h"
#include "gcu/dump_file.h"

namespace cynor::gcu {
namespace {

constexpr int kFileFailure = CYNOR_E_INPUT_FILE;

// Both files move in blocks of about this size; the output block keeps room for one more
// line beyond it, so a line is always formatted whole.
constexpr std::size_t kInputBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kOutputBlockBytes = std::size_t{1} << 20;

constexpr std::string_view kCentury = "20";
constexpr std::string_view kSeparator = "    ";
constexpr std::string_view kLineEnd = "\r\n";

using TwoChars = std::array<char, 2>;

// "%02X" of every byte.
constexpr std::array<TwoChars, 256> kHexPairs = [] {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::array<TwoChars, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = {digits[i >> 4], digits[i & 0x0F]};
    }
    return table;
}();

// "00" to "99".
constexpr std::array<TwoChars, 100> kDecimalPairs = [] {
    std::array<TwoChars, 100> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    }
    return table;
}();

// "%02d" of every byte: two digits below 100, three from 100 on.
struct ByteDecimal {
    std::array<char, 3> digits{};
    std::uint8_t length = 0;
};
constexpr std::array<ByteDecimal, 256> kByteDecimals = [] {
    std::array<ByteDecimal, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TwoChars low = kDecimalPairs[i % 100];
        if (i < 100) {
            table[i] = {{low[0], low[1], '\0'}, 2};
        } else {
            table[i] = {{static_cast<char>('0' + i / 100), low[0], low[1]}, 3};
        }
    }
    return table;
}();

// Appends to a line span whose size holds the longest line: the record's size bounds the
// name, every other piece has a fixed width.
class LineWriter {
public:
    explicit LineWriter(LineSpan line) : line_(line) {}

    void put(std::string_view text) { append(text.data(), text.size()); }
    void put(char c) { line_[size_++] = c; }
    void put(const TwoChars& pair) { append(pair.data(), pair.size()); }
    void putHexByte(std::uint8_t value) { put(kHexPairs[value]); }
    void putByteDecimal(std::uint8_t value) {
        const ByteDecimal& decimal = kByteDecimals[value];
        append(decimal.digits.data(), decimal.length);
    }
    // "%05d" of a 16-bit value: at most 65535, so always five digits.
    void putFiveDigits(std::uint16_t value) {
        put(static_cast<char>('0' + value / 10000));
        put(kDecimalPairs[value / 100 % 100]);
        put(kDecimalPairs[value % 100]);
    }
    void putName(ConstBytes name) {
        const auto* first = name.data();
        const void* nul = std::memchr(first, 0, name.size());
        const std::size_t length =
            nul == nullptr
                ? name.size()
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - first);
        append(reinterpret_cast<const char*>(first), length);
    }
    std::size_t size() const { return size_; }

private:
    void append(const char* text, std::size_t count) {
        std::memcpy(line_.subspan(size_, count).data(), text, count);
        size_ += count;
    }

    LineSpan line_;
    std::size_t size_ = 0;
};

void putDateTime(LineWriter& writer, const frame::TimestampGroup& group) {
    writer.put(kCentury);
    writer.putHexByte(group[frame::kGroupYear]);
    writer.put('/');
    writer.putHexByte(group[frame::kGroupMonth]);
    writer.put('/');
    writer.putHexByte(group[frame::kGroupDay]);
    writer.put(' ');
    writer.putHexByte(group[frame::kGroupHour]);
    writer.put(':');
    writer.putHexByte(group[frame::kGroupMinute]);
    writer.put(':');
    writer.putHexByte(group[frame::kGroupSecond]);
}

int noteFileFailure(const char* what, const char* kind, const char* path,
                    const std::string& reason) {
    noteCause(kFileFailure, "cannot %s the %s file \"%s\": %s", what, kind, path, reason.c_str());
    return kFileFailure;
}

struct Conversion {
    InputFile& input;
    OutputFile& output;
    const char* binaryPath;
    const char* textPath;
    std::size_t recordSize;
    LineForm form;
};

// Writes the lines formatted so far; false when the text file did not take them.
bool flushLines(Conversion& conversion, const std::vector<char>& text, std::size_t& used) {
    const bool written = conversion.output.write(
        ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), used));
    used = 0;
    return written;
}

int textWriteFailure(const Conversion& conversion) {
    return noteFileFailure("write", "text", conversion.textPath, conversion.output.reason());
}

// Reads the binary file in blocks of whole records (a short last record padded with zeros)
// and writes the lines in blocks of about a megabyte.
int convertRecords(Conversion& conversion) {
    const std::size_t recordSize = conversion.recordSize;
    std::vector<std::uint8_t> records(std::max<std::size_t>(1, kInputBlockBytes / recordSize) *
                                      recordSize);
    std::vector<char> text(kOutputBlockBytes + kMaxLineLength);
    std::size_t used = 0;
    for (;;) {
        const std::size_t got = conversion.input.read(records);
        if (conversion.input.failed()) {
            flushLines(conversion, text, used);
            return noteFileFailure("read", "binary", conversion.binaryPath,
                                   conversion.input.reason());
        }
        const std::size_t whole = (got + recordSize - 1) / recordSize * recordSize;
        std::fill(records.begin() + static_cast<std::ptrdiff_t>(got),
                  records.begin() + static_cast<std::ptrdiff_t>(whole), std::uint8_t{0});
        for (std::size_t offset = 0; offset < whole; offset += recordSize) {
            const ConstBytes record = ConstBytes(records).subspan(offset, recordSize);
            used += formatRecordLine(record, conversion.form,
                                     LineSpan(std::span<char>(text).subspan(used, kMaxLineLength)));
            if (used >= kOutputBlockBytes && !flushLines(conversion, text, used)) {
                return textWriteFailure(conversion);
            }
        }
        if (got < records.size()) {
            break;
        }
    }
    if (used > 0 && !flushLines(conversion, text, used)) {
        return textWriteFailure(conversion);
    }
    if (!conversion.output.close()) {
        return textWriteFailure(conversion);
    }
    return CYNOR_OK;
}

}  // namespace

std::size_t formatRecordLine(ConstBytes record, LineForm form, LineSpan line) {
    if (record.size() < kRecordFixedBytes || record.size() > kMaxRecordSize) {
        return 0;
    }
    const ByteReader reader(record);
    frame::TimestampGroup group{};
    frame::decodePackedTimestamp(reader.le32(kRecordTimestampOffset), group);

    LineWriter writer(line);
    putDateTime(writer, group);
    writer.put(kSeparator);
    writer.putByteDecimal(reader.u8(kRecordFirstValueOffset));
    writer.put(kSeparator);
    writer.putByteDecimal(reader.u8(kRecordSecondValueOffset));
    writer.put(kSeparator);
    writer.putName(record.subspan(kRecordNameOffset));
    if (form == LineForm::WithValue) {
        writer.put(kSeparator);
        writer.putFiveDigits(reader.le16(record.size() - 2));
    }
    writer.put(kLineEnd);
    return writer.size();
}

int convertToText(const Call& parameterCall, const char* binaryPath, const char* textPath,
                  LineForm form) {
    Call call = parameterCall;
    call.timeoutMs = kParameterReadTimeoutMs;
    ParameterBlock parameters{};
    if (const int read = readParameter(call, parameters, IntOutput()); read != CYNOR_OK) {
        return read;
    }
    return convertFile(binaryPath, textPath, parameters[kParameterNameLengthOffset], form);
}

int convertFile(const char* binaryPath, const char* textPath, std::size_t nameLength,
                LineForm form) {
    InputFile input(binaryPath);
    OutputFile output(textPath);
    // The text file is opened without emptying it, so that one that names the binary file
    // itself (through another path, a hard link or a symbolic link) is refused with both intact.
    if (output.isFileOf(input)) {
        noteCause(kFileFailure,
                  "the text file \"%s\" is the binary file \"%s\": converting a file onto itself "
                  "would destroy it",
                  textPath, binaryPath);
        return kFileFailure;
    }
    // The text file is replaced, and left empty when the binary file cannot be read.
    if (output.isOpen() && !output.replace()) {
        return noteFileFailure("create", "text", textPath, output.reason());
    }
    if (!input.isOpen()) {
        return noteFileFailure("open", "binary", binaryPath, input.reason());
    }
    if (!output.isOpen()) {
        return noteFileFailure("create", "text", textPath, output.reason());
    }
    Conversion conversion{input, output, binaryPath, textPath, nameLength + kRecordFixedBytes,
                          form};
    return convertRecords(conversion);
}

}  // namespace cynor::gcu
