#include "export.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "diagnostics.h"

namespace cynor::gateway {
namespace {

constexpr std::array<const char*, 20> kCsvColumns{
    "terminal", "sequence", "kind",     "time",  "receivedAt", "published", "flagBit",
    "flagLow",  "flagHigh", "codeA",    "codeB", "text",       "code",      "flag",
    "card",     "cardRaw",  "cardForm", "node",  "mismatch",   "raw"};

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string fieldText(const nlohmann::json& document, const char* key) {
    if (!document.contains(key) || document[key].is_null()) return "";
    const auto& value = document[key];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void writeCsvRow(const StoredRecord& record, std::ostream& out) {
    const auto document = nlohmann::json::parse(record.document, nullptr, false);
    std::string line;
    for (std::size_t i = 0; i < kCsvColumns.size(); ++i) {
        const std::string key = kCsvColumns[i];
        std::string value;
        if (key == "published") {
            value = record.published ? "true" : "false";
        } else if (!document.is_discarded()) {
            value = fieldText(document, kCsvColumns[i]);
        }
        line += (i == 0 ? "" : ",") + csvField(value);
    }
    out << line << "\r\n";
}

}  // namespace

std::optional<long long> parseSince(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool utc = false;
    std::string body = text;
    if (!body.empty() && body.back() == 'Z') {
        utc = true;
        body.pop_back();
    }
    int used = 0;
    const int fields = std::sscanf(body.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used);
    if (fields != 3) return std::nullopt;
    if (static_cast<std::size_t>(used) < body.size()) {
        int more = 0;
        if (body[used] != 'T') return std::nullopt;
        const std::string clock = body.substr(used + 1);
        if (std::sscanf(clock.c_str(), "%2d:%2d:%2d%n", &hour, &minute, &second, &more) != 3) {
            second = 0;
            if (std::sscanf(clock.c_str(), "%2d:%2d%n", &hour, &minute, &more) != 2) {
                return std::nullopt;
            }
        }
        if (static_cast<std::size_t>(more) != clock.size()) return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    const std::time_t seconds = utc ? timegm(&when) : mktime(&when);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<long long>(seconds) * 1000;
}

long long exportRecords(Store& store, const ExportFilter& filter, ExportFormat format,
                        std::ostream& out) {
    long long count = 0;
    if (format == ExportFormat::Csv) {
        std::string header;
        for (const char* column : kCsvColumns)
            header += (header.empty() ? "" : ",") + std::string(column);
        out << header << "\r\n";
    }
    store.forEach(filter, [&](const StoredRecord& record) {
        if (format == ExportFormat::Csv) {
            writeCsvRow(record, out);
        } else {
            auto document = nlohmann::ordered_json::parse(record.document, nullptr, false);
            if (!document.is_discarded()) document["published"] = record.published;
            out << (document.is_discarded() ? record.document : document.dump()) << "\n";
        }
        ++count;
    });
    return count;
}

}  // namespace cynor::gateway
