// cynor: talks to access-control and time-attendance terminals through the CYNOR library.
//
//   cynor --host 127.0.0.1 --tcp-port 4001 --node 1 node clock get
//   cynor --port /dev/ttyUSB0 --gcu 3 gcu events watch --json
//
// Exit codes: 0 success, 1 the library reported a failure (or stdout could not be written),
// 2 bad arguments, 3 a host file could not be read or written, 4 the terminal's records do not
// fit its model, 130/143 stopped by SIGINT/SIGTERM.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app_errors.h"
#include "commands.h"
#include "failure_text.h"
#include "options.h"
#include "output.h"
#include "session.h"

namespace {

using namespace cynor::cli;

constexpr const char* kFooter =
    "Families: 'cynor node ...' for node-addressed terminals (--node), 'cynor gcu ...' for\n"
    "GCU-addressed ones (--gcu, --model); 'raw' and 'bin2txt' stand at the top.\n"
    "Exit codes: 0 success; 1 the library reported a failure (its result code, meaning and\n"
    "cause on stderr) or stdout could not be written; 2 bad arguments; 3 a host file could not\n"
    "be read or written; 4 the terminal's records do not fit the model asked for; 130 or 143\n"
    "stopped by SIGINT or SIGTERM. With --json a failure also prints {\"error\": ...} on stdout.\n"
    "Options may stand before or after the subcommand; 'cynor SUBCOMMAND --help' shows its own.";

// The subcommand the parse reached last, for the usage text of a bad argument.
const CLI::App* deepest(const CLI::App& app) {
    // get_subcommands lists the subcommands the parse matched, so the loop returns on its first
    // pass. For "clock set" the recursion goes from the program to clock to set, where the empty
    // list ends it.
    for (const CLI::App* sub : app.get_subcommands()) return deepest(*sub);
    return &app;
}

// {"error": {...}} on stdout with --json, on one line (so that it also ends a stream of event
// lines). A failure to print it changes nothing more: the message is on stderr already.
void printJsonError(bool json, Json error) {
    if (!json) return;
    try {
        Output(true).record(Json{{"error", std::move(error)}});
    } catch (const StdoutError&) {
    }
}

Json toolError(int exitCode, const std::string& name, const std::string& meaning,
               const std::string& cause) {
    return Json{{"code", exitCode}, {"name", name}, {"meaning", meaning}, {"cause", cause}};
}

int fail(bool json, int exitCode, const std::string& name, const std::string& meaning,
         const std::string& cause) {
    std::fprintf(stderr, "cynor: %s\n", cause.c_str());
    printJsonError(json, toolError(exitCode, name, meaning, cause));
    return exitCode;
}

int usageFailure(const CLI::App& app, bool json, const std::string& message) {
    const CLI::App* where = deepest(app);
    std::fprintf(stderr, "cynor: %s\n\n%s", message.c_str(), where->help().c_str());
    printJsonError(json, toolError(kExitUsage, "usage", "bad arguments", message));
    return kExitUsage;
}

int libraryFailure(const cynor::Error& error, bool json) {
    std::string line = "cynor: error " + std::to_string(error.code()) + " (" + error.meaning() +
                       ") from " + error.operation();
    if (error.errorDetail()) {
        line += ", error detail " + std::to_string(*error.errorDetail()) + " (" +
                errorDetailMeaning(*error.errorDetail()) + ")";
    }
    if (!error.cause().empty()) line += ": " + error.cause();
    std::fprintf(stderr, "%s\n", line.c_str());
    Json failure{{"code", error.code()},
                 {"name", resultName(error.code())},
                 {"meaning", error.meaning()},
                 {"cause", error.cause()},
                 {"operation", error.operation()}};
    if (error.errorDetail()) {
        failure["errorDetail"] = *error.errorDetail();
        failure["errorDetailMeaning"] = errorDetailMeaning(*error.errorDetail());
    }
    printJsonError(json, std::move(failure));
    return kExitLibraryFailure;
}

int mismatchFailure(const cynor::MismatchError& error, bool json) {
    std::fprintf(stderr, "cynor: %s\n", error.what());
    Json failure =
        toolError(kExitMismatch, "mismatch",
                  "the terminal's records do not fit the model asked for", error.cause());
    failure["operation"] = error.operation();
    failure["model"] = error.model();
    printJsonError(json, std::move(failure));
    return kExitMismatch;
}

int run(const Selection& selection, const GlobalOptions& options) {
    Session session(options);
    selection.action(session);
    session.finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw StdoutError("cannot write the output: " + std::string(std::strerror(errno)));
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Talk to access-control and time-attendance terminals (CYNOR " +
                     cynor::libraryVersion() + ")",
                 "cynor");
    app.footer(kFooter);
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag(
        "--version", "cynor " + cynor::libraryVersion() + " (header " + CYNOR_VERSION_STRING + ")");

    GlobalOptions options;
    addGlobalOptions(app, options);
    Selection selection;
    CLI::App* node = addCommand(app, "node", "a node-addressed terminal (--node N)");
    node->require_subcommand(1);
    addNodeCommands(*node, selection);
    CLI::App* gcu = addCommand(app, "gcu", "a GCU-addressed terminal (--gcu ID, --model)");
    gcu->require_subcommand(1);
    addGcuCommands(*gcu, selection);
    addUserCommands(*gcu, selection);
    addFingerprintCommands(*gcu, selection);
    addEventCommands(*gcu, selection);
    addDumpCommands(*gcu, selection);
    addConversionCommands(app, selection);
    addRawCommands(app, selection);

    // --json is looked for before parsing, so that a refused command line still answers in
    // JSON when it asked for it.
    bool json = false;
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";

    try {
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
            return usageFailure(app, json,
                                "unknown subcommand or argument '" + unplaced.front() + "'");
        }
        return usageFailure(app, json, error.what());
    }
    if (!selection.action) return usageFailure(app, json, "choose a subcommand");

    try {
        return run(selection, options);
    } catch (const cynor::Error& error) {
        return libraryFailure(error, json);
    } catch (const cynor::MismatchError& error) {
        return mismatchFailure(error, json);
    } catch (const UsageError& error) {
        return usageFailure(app, json, error.what());
    } catch (const FileError& error) {
        return fail(json, kExitLocalFile, "file", "a host file could not be read or written",
                    error.what());
    } catch (const Interrupted& error) {
        const int code = kExitSignalBase + error.signal();
        std::fprintf(stderr, "cynor: %s\n", error.what());
        Json failure = toolError(code, "interrupted", "stopped by a signal", error.what());
        if (!error.partial().empty()) failure["partial"] = error.partial();
        printJsonError(json, std::move(failure));
        return code;
    } catch (const StdoutError& error) {
        std::fprintf(stderr, "cynor: %s\n", error.what());
        return kExitLibraryFailure;
    } catch (const std::exception& error) {
        return fail(json, kExitLibraryFailure, "internal", "the tool failed", error.what());
    }
}
