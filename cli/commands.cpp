#include "commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "app_errors.h"

namespace cynor::cli {

CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& help) {
    CLI::App* command = parent.add_subcommand(name, help);
    command->fallthrough();
    return command;
}

void onRun(CLI::App* command, Selection& selection, Action action) {
    command->callback([&selection, action = std::move(action)] { selection.action = action; });
}

Json done() { return Json{{"ok", true}}; }

Clock parseClock(const std::string& text) {
    if (text.empty() || text == "now") return Clock::now();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    char rest = 0;
    // The last %c catches trailing text: '2024-05-01 10:20:30' fills 7 fields, the same with an
    // 'x' appended fills 8 and a date alone 3, so only 7 passes.
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &year, &month, &day,
                                   &separator, &hour, &minute, &second, &rest);
    Clock clock;
    clock.year = year;
    clock.month = month;
    clock.day = day;
    clock.hour = hour;
    clock.minute = minute;
    clock.second = second;
    if (fields != 7 || (separator != ' ' && separator != 'T') || !clock.valid()) {
        throw UsageError("a clock is 'now' or 'YYYY-MM-DD hh:mm:ss' (years 2000 to 2099), not '" +
                         text + "'");
    }
    // Going through local time supplies the weekday, which the text does not carry.
    return Clock::fromLocal(clock.localTime());
}

Json clockJson(const Clock& clock) {
    return Json{{"clock", clock.isoText()}, {"weekday", clock.weekday}};
}

}  // namespace cynor::cli
