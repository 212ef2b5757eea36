#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app_errors.h"

namespace cynor::cli {
namespace {

constexpr std::size_t kHexBytesPerLine = 16;
constexpr std::size_t kHexCharsPerByte = 3;  // two digits and a blank

std::string scalarText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "-";
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw. An object or array in a table cell comes out as compact JSON on one line.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Recognises the form toHex produces. n bytes take 3n - 1 characters, so "0A 1B" has 5, and 5 + 1
// divides by 3. Each third character must be a blank, and lower-case digits do not match.
bool isHexText(const std::string& text) {
    if (text.size() < 2 || (text.size() + 1) % kHexCharsPerByte != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool blank = i % kHexCharsPerByte == 2;
        if (blank ? c != ' ' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// An empty array is not a table, as it has no keys to make columns from.
bool isTable(const Json& value) {
    return value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_object(); });
}

void renderValue(const Json& value, std::size_t indent, std::string& out);

void renderTable(const Json& rows, std::size_t indent, std::string& out) {
    // Columns are the union of the rows' keys in the order they first appear, so rows may lack
    // keys; a missing one prints as "-".
    std::vector<std::string> columns;
    for (const Json& row : rows) {
        for (const auto& [key, v] : row.items()) {
            if (std::find(columns.begin(), columns.end(), key) == columns.end()) {
                columns.push_back(key);
            }
        }
    }
    std::vector<std::size_t> widths;
    for (const std::string& column : columns) {
        // The header counts too: a column "code" holding 7 and 10345 is 5 wide.
        std::size_t width = column.size();
        for (const Json& row : rows) {
            if (row.contains(column)) width = std::max(width, scalarText(row[column]).size());
        }
        widths.push_back(width);
    }
    auto emit = [&](auto cell) {
        std::string line(indent, ' ');
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string text = cell(i);
            // The last column is not padded, since nothing follows it.
            if (i + 1 < columns.size()) text.resize(widths[i], ' ');
            line += text;
            if (i + 1 < columns.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    };
    emit([&](std::size_t i) { return columns[i]; });
    for (const Json& row : rows) {
        emit([&](std::size_t i) {
            return row.contains(columns[i]) ? scalarText(row[columns[i]]) : std::string("-");
        });
    }
}

void renderObject(const Json& object, std::size_t indent, std::string& out) {
    std::size_t keyWidth = 0;
    for (const auto& [key, v] : object.items()) keyWidth = std::max(keyWidth, key.size());
    for (const auto& [key, v] : object.items()) {
        std::string line(indent, ' ');
        line += key;
        if (v.is_object() || v.is_array()) {
            // An array of plain values stays on the key's line: [1, 2, 3] prints as "1, 2, 3" and
            // an empty one as "-". Arrays holding objects or arrays go below the key.
            if (v.is_array() && !isTable(v) &&
                std::none_of(v.begin(), v.end(), [](const Json& e) { return e.is_structured(); })) {
                line.resize(indent + keyWidth, ' ');
                std::string joined;
                for (const Json& e : v) joined += (joined.empty() ? "" : ", ") + scalarText(e);
                out += line + "  " + (v.empty() ? std::string("-") : joined) + "\n";
                continue;
            }
            out += line + ":\n";
            renderValue(v, indent + 2, out);
            continue;
        }
        line.resize(indent + keyWidth, ' ');
        line += "  ";
        const std::string text = scalarText(v);
        const std::size_t lineChars = kHexBytesPerLine * kHexCharsPerByte;
        // The limit is 48 characters. 16 bytes take 47 and stay on one line; 17 take 50 and wrap.
        if (v.is_string() && isHexText(text) && text.size() > lineChars) {
            const std::string pad(line.size(), ' ');
            for (std::size_t at = 0; at < text.size(); at += lineChars) {
                // Each piece leaves out the blank that would end it, and later pieces are padded
                // to start below the first.
                out += (at == 0 ? line : pad) + text.substr(at, lineChars - 1) + "\n";
            }
            continue;
        }
        out += line + text + "\n";
    }
}

void renderValue(const Json& value, std::size_t indent, std::string& out) {
    if (value.is_object()) {
        renderObject(value, indent, out);
    } else if (isTable(value)) {
        renderTable(value, indent, out);
    } else if (value.is_array()) {
        // Reached for an empty array that is not an object's member, such as a whole result.
        if (value.empty()) out += std::string(indent, ' ') + "(none)\n";
        for (const Json& element : value) renderValue(element, indent, out);
    } else {
        out += std::string(indent, ' ') + scalarText(value) + "\n";
    }
}

}  // namespace

std::string renderText(const Json& value) {
    std::string out;
    renderValue(value, 0, out);
    return out;
}

// Keys are dropped, so a value's place on the line depends on which keys the record has.
std::string renderRow(const Json& value) {
    std::string line;
    for (const auto& [key, v] : value.items()) {
        if (!line.empty()) line += "  ";
        line += scalarText(v);
    }
    return line;
}

void Output::document(const Json& value) const {
    emit(json_ ? value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"
               : renderText(value));
}

void Output::record(const Json& value) const {
    emit((json_ ? value.dump(-1, ' ', false, Json::error_handler_t::replace) : renderRow(value)) +
         "\n");
}

void Output::emit(const std::string& text) const {
    const bool written = std::fwrite(text.data(), 1, text.size(), out_) == text.size();
    if (!written || std::fflush(out_) != 0 || std::ferror(out_) != 0) {
        throw StdoutError(std::string("cannot write the output: ") + std::strerror(errno));
    }
}

}  // namespace cynor::cli
