#include "commands.h"

#include <ctime>

namespace cynor::gateway {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxPayload = 64 * 1024;
constexpr std::size_t kMaxUsers = 1000;
constexpr int kDefaultFieldWidth = 8;
constexpr int kMaxFieldWidth = 15;

Checked refuse(std::string reason) { return Checked{std::nullopt, std::move(reason)}; }

// "YYYY-MM-DDThh:mm:ss" into a clock, weekday included; none when it is not a real time.
std::optional<cynor::Clock> clockFromIso(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6 ||
        text.size() != 19) {
        return std::nullopt;
    }
    if (!isoDateTime(year, month, day, hour, minute, second)) return std::nullopt;
    using namespace std::chrono;
    const local_days date{std::chrono::year{year} / month / day};
    return cynor::Clock::fromLocal(date + hours{hour} + minutes{minute} + seconds{second});
}

Checked checkClockSet(const Json& arguments) {
    if (!arguments.contains("time"))
        return Checked{CommandCall{CommandKind::ClockSet, arguments}, ""};
    if (!arguments["time"].is_string() || !clockFromIso(arguments["time"].get<std::string>())) {
        return refuse("\"time\" must be a date and time \"YYYY-MM-DDThh:mm:ss\" (2000-2099)");
    }
    return Checked{CommandCall{CommandKind::ClockSet, arguments}, ""};
}

std::optional<std::string> fieldWidthProblem(const Json& arguments, const char* key) {
    if (!arguments.contains(key)) return std::nullopt;
    const Json& value = arguments[key];
    if (!value.is_number_integer() || value.get<int>() < 1 || value.get<int>() > kMaxFieldWidth) {
        return std::string("\"") + key + "\" must be an integer from 1 to 15";
    }
    return std::nullopt;
}

Checked checkUserUpload(const Json& arguments) {
    for (const char* key : {"idWidth", "nameWidth"}) {
        if (auto problem = fieldWidthProblem(arguments, key)) return refuse(*problem);
    }
    const int idWidth = arguments.value("idWidth", kDefaultFieldWidth);
    const int nameWidth = arguments.value("nameWidth", kDefaultFieldWidth);
    if (!arguments.contains("users") || !arguments["users"].is_array() ||
        arguments["users"].empty()) {
        return refuse("\"users\" must be a non-empty list of {\"id\", \"value\", \"name\"}");
    }
    if (arguments["users"].size() > kMaxUsers) return refuse("at most 1000 users per request");
    std::size_t index = 0;
    for (const Json& user : arguments["users"]) {
        const std::string where = "users[" + std::to_string(index++) + "]: ";
        if (!user.is_object() || !user.contains("id") || !user["id"].is_string()) {
            return refuse(where + "\"id\" must be a string");
        }
        const std::string id = user["id"].get<std::string>();
        const std::string name = user.value("name", std::string());
        if (id.empty() || static_cast<int>(id.size()) > idWidth ||
            id.find('\0') != std::string::npos) {
            return refuse(where + "\"id\" must be 1 to " + std::to_string(idWidth) + " characters");
        }
        if (user.contains("name") && !user["name"].is_string()) {
            return refuse(where + "\"name\" must be a string");
        }
        if (static_cast<int>(name.size()) > nameWidth || name.find('\0') != std::string::npos) {
            return refuse(where + "\"name\" must be at most " + std::to_string(nameWidth) +
                          " characters");
        }
        if (user.contains("value") &&
            (!user["value"].is_number_integer() || user["value"].get<long long>() < 0 ||
             user["value"].get<long long>() > 0xFFFF)) {
            return refuse(where + "\"value\" must be an integer from 0 to 65535");
        }
    }
    return Checked{CommandCall{CommandKind::UserUpload, arguments}, ""};
}

}  // namespace

std::string refusal(const std::string& name, const std::string& reason) {
    return Json{{"ok", false}, {"command", name}, {"error", reason}}.dump();
}

Checked checkCommand(const TerminalConfig& terminal, const std::string& name,
                     const std::string& payload) {
    const auto kind = commandFromName(name);
    if (!kind) return refuse("unknown command '" + name + "'");
    if (!terminal.allows(*kind)) {
        return refuse("command '" + name + "' is not enabled for terminal '" + terminal.name + "'");
    }
    if (payload.size() > kMaxPayload) return refuse("the request is larger than 64 KiB");
    Json arguments = Json::object();
    if (!payload.empty()) {
        arguments = Json::parse(payload, nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object()) {
            return refuse("the request must be a JSON object");
        }
    }
    switch (*kind) {
        case CommandKind::ClockSet:
            return checkClockSet(arguments);
        case CommandKind::UserUpload:
            return checkUserUpload(arguments);
        case CommandKind::DoorOpen:
        case CommandKind::InfoRead:
            break;
    }
    return Checked{CommandCall{*kind, arguments}, ""};
}

std::string runCommand(TerminalSource& source, const CommandCall& call) {
    const std::string name = commandName(call.kind);
    try {
        Json answer{{"ok", true}, {"command", name}};
        switch (call.kind) {
            case CommandKind::ClockSet: {
                const cynor::Clock clock =
                    call.arguments.contains("time")
                        ? *clockFromIso(call.arguments["time"].get<std::string>())
                        : cynor::Clock::now();
                source.setClock(clock);
                answer["time"] = *isoDateTime(clock.year, clock.month, clock.day, clock.hour,
                                              clock.minute, clock.second);
                break;
            }
            case CommandKind::DoorOpen:
                source.openDoor();
                break;
            case CommandKind::InfoRead:
                answer.update(source.readInfo());
                break;
            case CommandKind::UserUpload: {
                std::vector<UploadUser> users;
                for (const Json& user : call.arguments["users"]) {
                    users.push_back({user["id"].get<std::string>(),
                                     static_cast<std::uint16_t>(user.value("value", 0)),
                                     user.value("name", std::string())});
                }
                source.uploadUsers(users, call.arguments.value("idWidth", kDefaultFieldWidth),
                                   call.arguments.value("nameWidth", kDefaultFieldWidth));
                answer["count"] = users.size();
                break;
            }
        }
        return answer.dump();
    } catch (const SourceError& error) {
        return refusal(name, error.what());
    }
}

}  // namespace cynor::gateway
