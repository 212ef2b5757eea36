// cynor-gateway: collects a fleet's events and logs into SQLite and an MQTT broker.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config.h"
#include "diagnostics.h"
#include "export.h"
#include "gateway.h"
#include "util/stop_request.h"

namespace {

using namespace cynor::gateway;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(usage: cynor-gateway --config FILE [--check]
       cynor-gateway export --config FILE [--since TIME] [--terminal NAME]
                            [--format csv|json]

Polls every terminal of the configuration on its own thread and channel, commits each
record to the SQLite store before the next poll, and publishes it with QoS 1 to
cynor/<site>/<terminal>/event or .../log, marking it published when the broker
acknowledges it. Runs until SIGTERM or SIGINT; logs one line per event of its own to
stderr. The broker's user name and password come from a credentials file or the
environment named in the configuration, never from the command line.

  --config FILE   the TOML configuration (see docs/gateway.md)
  --check         check the configuration and exit: 0 when it is usable, 2 with the
                  line and key of the first error otherwise
  --help          show this text

export: the stored records, without a broker, in store order
  --since TIME    only records received at or after TIME: YYYY-MM-DD, YYYY-MM-DDThh:mm
                  or YYYY-MM-DDThh:mm:ss, the host's local time (UTC with a final Z)
  --terminal NAME only this terminal's records
  --format F      csv (a header line, then one row per record) or json (one JSON
                  document per line, as published, with "published"); default json

Exit status: 0 done, 1 the store, the credentials or the broker settings cannot be
used, 2 a usage or configuration error.
)";

struct Arguments {
    bool exportMode = false;
    bool check = false;
    std::string config;
    std::string since;
    std::string terminal;
    std::string format = "json";
};

int usageError(const std::string& message) {
    std::cerr << "cynor-gateway: " << message << "\n(cynor-gateway --help shows the usage)\n";
    return kExitUsage;
}

int exportStore(const Config& config, const Arguments& arguments) {
    ExportFilter filter;
    filter.terminal = arguments.terminal;
    if (!arguments.since.empty()) {
        const auto since = parseSince(arguments.since);
        if (!since) return usageError("--since: '" + arguments.since + "' is not a date and time");
        filter.sinceMs = *since;
    }
    if (arguments.format != "csv" && arguments.format != "json") {
        return usageError("--format must be csv or json");
    }
    try {
        Store store(config.storePath, config.storeFullSync);
        exportRecords(store, filter,
                      arguments.format == "csv" ? ExportFormat::Csv : ExportFormat::Json,
                      std::cout);
    } catch (const StoreError& error) {
        std::cerr << "cynor-gateway: " << error.what() << "\n";
        return kExitFailure;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "cynor-gateway: writing the export failed\n";
        return kExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    if (!args.empty() && args[0] == "export") {
        arguments.exportMode = true;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--config") {
            if (!value(arguments.config)) return usageError("--config needs a file");
        } else if (arg == "--check" && !arguments.exportMode) {
            arguments.check = true;
        } else if (arguments.exportMode && arg == "--since") {
            if (!value(arguments.since)) return usageError("--since needs a time");
        } else if (arguments.exportMode && arg == "--terminal") {
            if (!value(arguments.terminal)) return usageError("--terminal needs a name");
        } else if (arguments.exportMode && arg == "--format") {
            if (!value(arguments.format)) return usageError("--format needs csv or json");
        } else {
            // Never echo the argument: it could be a secret given where none belongs.
            return usageError("unknown argument " + std::to_string(i + 1));
        }
    }
    if (arguments.config.empty()) return usageError("--config FILE is required");

    Config config;
    try {
        config = readConfig(arguments.config);
    } catch (const ConfigError& error) {
        std::cerr << "cynor-gateway: " << error.what() << "\n";
        return kExitUsage;
    }
    if (arguments.check) {
        std::cout << arguments.config << ": ok, site " << config.site << ", "
                  << config.terminals.size() << " terminal(s)\n";
        return 0;
    }
    if (arguments.exportMode) return exportStore(config, arguments);

    cynor::util::StopRequest stop;
    cynor::util::SignalStop signals(stop);
    return runGateway(config, stop);
}
