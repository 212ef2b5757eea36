// cynor: talks to access-control and time-attendance terminals through the CYNOR library.
//
//   cynor --host 127.0.0.1 --tcp-port 4001 --node 1 clock get
//   cynor --port /dev/ttyUSB0 --gcu 3 events watch --json
//
// Exit codes: 0 success, 1 the library reported a failure, 2 bad arguments, 3 a host file could
// not be read or written.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app_errors.h"
#include "commands.h"
#include "options.h"
#include "output.h"
#include "session.h"

namespace {

using namespace cynor::cli;

constexpr const char* kFooter =
    "Exit codes: 0 success, 1 the library reported a failure (its result code, meaning and\n"
    "cause are printed on stderr), 2 bad arguments, 3 a host file could not be read or written.\n"
    "Options may stand before or after the subcommand; 'cynor SUBCOMMAND --help' shows its own.";

// The subcommand the parse reached last, for the usage text of a bad argument.
const CLI::App* deepest(const CLI::App& app) {
    // get_subcommands lists the subcommands the parse matched, so the loop returns on its first
    // pass. For "clock set" the recursion goes from the program to clock to set, where the empty
    // list ends it.
    for (const CLI::App* sub : app.get_subcommands()) return deepest(*sub);
    return &app;
}

int usageFailure(const CLI::App& app, const std::string& message) {
    const CLI::App* where = deepest(app);
    std::fprintf(stderr, "cynor: %s\n\n%s", message.c_str(), where->help().c_str());
    return kExitUsage;
}

// The stderr line is written in both modes; --json adds an error object on stdout, so a script
// reading stdout still gets a document. An empty cause is left out of the line but kept in the
// object.
void printLibraryFailure(const cynor::Error& error, bool json) {
    std::string line = "cynor: error " + std::to_string(error.code()) + " (" + error.meaning() +
                       ") from " + error.operation();
    if (error.errorDetail()) line += ", error detail " + std::to_string(*error.errorDetail());
    if (!error.cause().empty()) line += ": " + error.cause();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (json) {
        Json failure{{"code", error.code()},
                     {"meaning", error.meaning()},
                     {"operation", error.operation()},
                     {"cause", error.cause()}};
        if (error.errorDetail()) failure["errorDetail"] = *error.errorDetail();
        Output(true).document(Json{{"error", failure}});
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Talk to access-control and time-attendance terminals (CYNOR " +
                     cynor::libraryVersion() + ")",
                 "cynor");
    app.footer(kFooter);
    app.require_subcommand(1);
    // CLI11 copies this setting into a subcommand when it is created, so it has to be set before
    // the commands are added below.
    app.fallthrough();
    app.set_version_flag(
        "--version", "cynor " + cynor::libraryVersion() + " (header " + CYNOR_VERSION_STRING + ")");

    GlobalOptions options;
    addGlobalOptions(app, options);
    // The parse leaves the chosen command's body here. It runs only in the second try block, once
    // the Session exists, which keeps its failures apart from parse errors.
    Selection selection;
    addNodeCommands(app, selection);
    addGcuCommands(app, selection);
    addUserCommands(app, selection);
    addFingerprintCommands(app, selection);
    addEventCommands(app, selection);
    addDumpCommands(app, selection);
    addRawCommands(app, selection);

    try {
        // CLI11 derives the help and version requests from ParseError, so their handlers must
        // stand first; otherwise --help would end as a usage failure with exit code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // A word the parser could not place is more telling than what it then missed.
        const std::vector<std::string> unplaced = deepest(app)->remaining();
        if (!unplaced.empty()) {
            return usageFailure(app, "unknown subcommand or argument '" + unplaced.front() + "'");
        }
        return usageFailure(app, error.what());
    }
    if (!selection.action) return usageFailure(app, "choose a subcommand");

    try {
        Session session(options);
        selection.action(session);
        return kExitOk;
    } catch (const cynor::Error& error) {
        printLibraryFailure(error, options.json);
        return kExitLibraryFailure;
    } catch (const UsageError& error) {
        // Command bodies check some arguments themselves, so a usage error can still follow a good
        // parse: "memory read 0x10000 1" fails in parseNumber and ends here with the help of read.
        return usageFailure(app, error.what());
    } catch (const FileError& error) {
        std::fprintf(stderr, "cynor: %s\n", error.what());
        return kExitLocalFile;
    } catch (const std::exception& error) {
        // Other standard exceptions carry no result code, so the message alone is printed, and
        // --json adds no error document.
        std::fprintf(stderr, "cynor: %s\n", error.what());
        return kExitLibraryFailure;
    }
}
