// How the subcommands are declared: each adds itself to the program and, when it is the one
// chosen on the command line, leaves the action to run once parsing is done.
#pragma once

#include <functional>
#include <string>

#include "cynor.hpp"
#include "output.h"
#include "session.h"

namespace CLI {
class App;
}

namespace cynor::cli {

using Action = std::function<void(Session&)>;

// The action of the subcommand chosen on the command line.
struct Selection {
    Action action;
};

// A subcommand that passes the shared options it does not know to its parent, so they may
// stand after it.
CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& help);
// Runs action when command is chosen.
void onRun(CLI::App* command, Selection& selection, Action action);

// The result of a command that returns nothing.
Json done();

// "now" (or nothing) is the host's local time; otherwise "YYYY-MM-DD hh:mm:ss" (or with a T),
// whose weekday is computed (0 = Sunday). Throws UsageError.
Clock parseClock(const std::string& text);
Json clockJson(const Clock& clock);

void addNodeCommands(CLI::App& app, Selection& selection);
void addGcuCommands(CLI::App& app, Selection& selection);
void addUserCommands(CLI::App& app, Selection& selection);
void addFingerprintCommands(CLI::App& app, Selection& selection);
void addEventCommands(CLI::App& app, Selection& selection);
void addDumpCommands(CLI::App& app, Selection& selection);
void addConversionCommands(CLI::App& app, Selection& selection);
void addRawCommands(CLI::App& app, Selection& selection);

}  // namespace cynor::cli
