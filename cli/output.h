// What a command prints: one JSON document with --json, aligned text otherwise. Commands build
// their result as JSON values; the text form is rendered from the same value:
//   an object     key  value lines, keys padded to one column; nested objects and arrays
//                 below their key, indented
//   an array of objects
//                 a table with a header row
//   long hex texts wrap at 16 bytes a line
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace cynor::cli {

using Json = nlohmann::ordered_json;

class Output {
public:
    explicit Output(bool json, std::FILE* out = stdout) : json_(json), out_(out) {}

    bool json() const { return json_; }
    // The result of a command.
    void document(const Json& value) const;
    // One record of a stream (events watch): one JSON line, or one text row.
    void record(const Json& value) const;
    // Both throw StdoutError when the bytes cannot be written and flushed.

private:
    void emit(const std::string& text) const;

    bool json_;
    std::FILE* out_;
};

std::string renderText(const Json& value);
// The values of an object on one line, two blanks apart.
std::string renderRow(const Json& value);

}  // namespace cynor::cli
