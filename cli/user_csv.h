// Users from a CSV file: one user a line, "id,value,name". Blank lines and lines starting with
// '#' are skipped, as is a first line whose value field is the word "value" (a header). The
// value is decimal or 0x-hex, 0 to 65535; the name is the rest of the line; fields may be
// quoted with double quotes.
#pragma once

#include <string>
#include <vector>

#include "cynor.hpp"

namespace cynor::cli {

// Throws FileError naming the file and line of a malformed line.
std::vector<User> readUserCsv(const std::string& path);
std::vector<User> parseUserCsv(const std::string& text, const std::string& sourceName);

}  // namespace cynor::cli
