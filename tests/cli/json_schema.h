// Checks a JSON document against the schema files of docs/json/: the keywords those files use
// (type, const, enum, properties, required, additionalProperties, items, minimum, maximum,
// minLength, maxLength, pattern, oneOf, and $ref to another file or to a $defs entry). A schema
// keyword this checker does not know fails the check, so a schema cannot say more than is
// checked.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

namespace cynor::clitest {

class SchemaChecker {
public:
    explicit SchemaChecker(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Empty when `document` follows the schema file; otherwise where and why not.
    std::string check(const nlohmann::json& document, const std::string& schemaFile) {
        return check(document, load(schemaFile), schemaFile, "$");
    }

private:
    const nlohmann::json& load(const std::string& file) {
        auto found = schemas_.find(file);
        if (found == schemas_.end()) {
            std::ifstream in(folder_ / file);
            if (!in) throw std::runtime_error("no schema file " + file);
            found = schemas_.emplace(file, nlohmann::json::parse(in)).first;
        }
        return found->second;
    }

    static bool hasType(const nlohmann::json& value, const std::string& type) {
        if (type == "object") return value.is_object();
        if (type == "array") return value.is_array();
        if (type == "string") return value.is_string();
        if (type == "integer") return value.is_number_integer();
        if (type == "number") return value.is_number();
        if (type == "boolean") return value.is_boolean();
        if (type == "null") return value.is_null();
        return false;
    }

    std::string check(const nlohmann::json& value, const nlohmann::json& schema,
                      const std::string& file, const std::string& where) {
        static const std::set<std::string> kAnnotations{"$schema", "$id", "title", "$defs",
                                                        "description"};
        for (const auto& [keyword, argument] : schema.items()) {
            if (kAnnotations.count(keyword) != 0) continue;
            const std::string failure = keywordFailure(value, keyword, argument, file, where);
            if (!failure.empty()) return failure;
        }
        // additionalProperties false: no key beyond those the schema names.
        if (value.is_object() && schema.value("additionalProperties", true) == false) {
            const auto properties = schema.value("properties", nlohmann::json::object());
            for (const auto& [key, unused] : value.items()) {
                if (!properties.contains(key)) return where + ": key '" + key + "' not in " + file;
            }
        }
        return "";
    }

    std::string keywordFailure(const nlohmann::json& value, const std::string& keyword,
                               const nlohmann::json& argument, const std::string& file,
                               const std::string& where) {
        const std::string at = where + " (" + file + ", " + keyword + "): ";
        if (keyword == "$ref") {
            const std::string ref = argument;
            const std::size_t hash = ref.find('#');
            const std::string target = hash == 0 ? file : ref.substr(0, hash);
            const nlohmann::json* schema = &load(target);
            if (hash != std::string::npos) {
                schema = &(*schema)[nlohmann::json::json_pointer(ref.substr(hash + 1))];
            }
            return check(value, *schema, target, where);
        }
        if (keyword == "type") {
            return hasType(value, argument) ? "" : at + "not of type " + argument.dump();
        }
        if (keyword == "const") return value == argument ? "" : at + "not " + argument.dump();
        if (keyword == "enum") {
            for (const auto& option : argument) {
                if (value == option) return "";
            }
            return at + value.dump() + " is none of " + argument.dump();
        }
        if (keyword == "minimum" || keyword == "maximum") {
            if (!value.is_number()) return "";
            const bool ok = keyword == "minimum" ? value.get<double>() >= argument.get<double>()
                                                 : value.get<double>() <= argument.get<double>();
            return ok ? "" : at + value.dump() + " is out of range";
        }
        if (keyword == "minLength" || keyword == "maxLength" || keyword == "pattern") {
            if (!value.is_string()) return "";
            const std::string text = value;
            if (keyword == "minLength") return text.size() >= argument ? "" : at + "too short";
            if (keyword == "maxLength") return text.size() <= argument ? "" : at + "too long";
            return std::regex_search(text, std::regex(argument.get<std::string>()))
                       ? ""
                       : at + "'" + text + "' does not match";
        }
        if (keyword == "required") {
            if (!value.is_object()) return "";
            for (const auto& key : argument) {
                if (!value.contains(key.get<std::string>())) return at + "no key " + key.dump();
            }
            return "";
        }
        if (keyword == "properties") {
            if (!value.is_object()) return "";
            for (const auto& [key, schema] : argument.items()) {
                if (!value.contains(key)) continue;
                const std::string failure = check(value[key], schema, file, where + "." + key);
                if (!failure.empty()) return failure;
            }
            return "";
        }
        if (keyword == "additionalProperties") return "";  // with the schema, in check()
        if (keyword == "items") {
            if (!value.is_array()) return "";
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string failure =
                    check(value[i], argument, file, where + "[" + std::to_string(i) + "]");
                if (!failure.empty()) return failure;
            }
            return "";
        }
        if (keyword == "oneOf") {
            int matches = 0;
            for (const auto& option : argument) {
                if (check(value, option, file, where).empty()) ++matches;
            }
            return matches == 1 ? "" : at + std::to_string(matches) + " options match";
        }
        return at + "a keyword the checker does not know";
    }

    std::filesystem::path folder_;
    std::map<std::string, nlohmann::json> schemas_;
};

}  // namespace cynor::clitest
