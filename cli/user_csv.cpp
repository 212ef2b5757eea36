#include "user_csv.h"

#include <sstream>

#include "app_errors.h"
#include "hex.h"
#include "host_files.h"

namespace cynor::cli {
namespace {

// Strips blanks and the carriage return of CRLF files, then one pair of quotes. Blanks inside the
// quotes survive: " a " in quotes keeps both spaces.
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    std::string field = text.substr(first, last - first + 1);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    return field;
}

}  // namespace

std::vector<User> parseUserCsv(const std::string& text, const std::string& sourceName) {
    std::vector<User> users;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        const std::size_t first = line.find(',');
        // A missing first comma is carried over as npos, so one test below covers lines with no
        // comma and with one.
        const std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        const std::string where = sourceName + ":" + std::to_string(number) + ": ";
        if (second == std::string::npos) {
            throw FileError(where + "expected 'id,value,name'");
        }
        const std::string valueText = trim(line.substr(first + 1, second - first - 1));
        if (users.empty() && valueText == "value") continue;
        User user;
        user.id = trim(line.substr(0, first));
        // Later commas belong to the name: 7,0x10,Doe, Jane gives "Doe, Jane".
        user.name = trim(line.substr(second + 1));
        try {
            user.value = static_cast<std::uint16_t>(parseNumber(valueText, 0, 0xFFFF, "value"));
        } catch (const UsageError& error) {
            // Rethrown as FileError so that a bad number carries its file and line too.
            throw FileError(where + error.what());
        }
        users.push_back(std::move(user));
    }
    return users;
}

std::vector<User> readUserCsv(const std::string& path) {
    const Bytes bytes = readInputFile(path, kMaxUserCsvBytes, "user list");
    return parseUserCsv(std::string(bytes.begin(), bytes.end()), path);
}

}  // namespace cynor::cli
