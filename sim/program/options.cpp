#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include "cynor.h"
#include "event_model.h"
#include "simulator.h"
#include "terminal_family.h"
#include "util/number_text.h"
#include "util/quoted_text.h"

namespace cynor::sim::program {
namespace {

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr long long kMostEventsEveryMs = 86'400'000;
constexpr long long kMostSaveEveryMs = 3'600'000;
constexpr long long kMostRequestLog = 10'000'000;

void printUsage(std::FILE* out) {
    const std::string models = eventModelNumbers();
    std::fprintf(
        out,
        "usage: cynor-sim [--tcp ADDR:PORT]... [--pty]... [--gcu-tcp ADDR:PORT]...\n"
        "                 [--gcu-pty]... [--gcu-polling] [--node N]...\n"
        "                 [--gcu ID [--model %s]]... [--reply-delay MS[:JITTER]]\n"
        "                 [--reply-pieces K[:GAP]] [--state FILE.json] [--save-every MS]\n"
        "                 [--events-every MS] [--gcu-model %s] [--gcu-event TEXT]...\n"
        "                 [--gcu-dump-demo] [--trace] [--request-log N] [--fault RULE]...\n"
        "       cynor-sim --hostile BEHAVIOUR [--tcp ADDR:PORT]... [--pty]... [--gcu-polling]\n"
        "                 [--seed N] [--trace]\n"
        "       cynor-sim --help | --version\n"
        "\n"
        "Acts as node-addressed and GCU-addressed terminals. Prints one line per\n"
        "endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or SIGTERM.\n"
        "Without --tcp or --pty it listens on %s, on a free port.\n"
        "\n"
        "Endpoints:\n"
        "  --tcp ADDR:PORT   listen on this IPv4 address; port 0 picks a free one\n"
        "  --pty             serve a pseudo-terminal (map it with CYNORMapSerialPort)\n"
        "  --gcu-tcp ADDR:PORT, --gcu-pty\n"
        "                    the same, with GCU-addressed polling frames\n"
        "  --gcu-polling     polling frames (type 0x10) are GCU-addressed on every\n"
        "                    endpoint (by default they are node-addressed)\n"
        "                    A polling frame is answered only by a terminal of its\n"
        "                    endpoint's polling family; one for a unit above 255 is\n"
        "                    GCU-addressed on every endpoint.\n"
        "\n"
        "Terminals (a request reaches only the terminal of its own family and address;\n"
        "one for an address with no terminal gets no reply, as on a shared line):\n"
        "  --node N          serve the node-addressed terminal N (0-255); repeatable\n"
        "  --gcu ID          serve the GCU-addressed terminal of unit ID (0-65535);\n"
        "                    repeatable; each terminal at most once\n"
        "  --model %s   the event layout of the --gcu terminal just named\n"
        "                    (default 412)\n"
        "                    Without --node and --gcu (and no terminal in a state file)\n"
        "                    it serves node %u and GCU unit %u. N and ID are decimal or\n"
        "                    0x-prefixed hexadecimal.\n"
        "  --reply-delay MS[:JITTER]\n"
        "                    the terminal just named answers MS milliseconds late, plus\n"
        "                    up to JITTER more drawn for each reply; before any --node or\n"
        "                    --gcu: every terminal does\n"
        "  --reply-pieces K[:GAP]\n"
        "                    the terminal just named (or, before any, every terminal)\n"
        "                    sends each reply in K pieces, GAP milliseconds apart\n"
        "  --state FILE.json load the terminals' state from the file when it exists\n"
        "                    (their users, cards, logs, events, dump stores, clocks,\n"
        "                    parameters and memories; its terminals are served too) and\n"
        "                    keep it there: written whole (a temporary file renamed over\n"
        "                    it) within --save-every MS of a change (default 2000) and on\n"
        "                    SIGINT or SIGTERM. A path that cannot be written ends the\n"
        "                    start\n"
        "  --events-every MS a card swipe stamped with the current time on every terminal\n"
        "                    every MS milliseconds: queued as an event on GCU terminals,\n"
        "                    logged as a transaction on node terminals (card numbers from\n"
        "                    %llu on, continued from the state file; at most %zu\n"
        "                    waiting per terminal)\n"
        "  --gcu-model %s\n"
        "                    the event layout of every GCU terminal without --model\n"
        "  --gcu-event TEXT  queue a card-swipe event with this text on every GCU terminal,\n"
        "                    stamped with the simulator's start time; repeatable\n"
        "  --gcu-dump-demo   fill the dump stores of every GCU terminal: a legal-card\n"
        "                    list of 40 cards, a file of 1000 bytes\n"
        "                    (byte i = i mod 251) and an event log of five records\n"
        "                    with 8-byte names, in blocks of 300 bytes\n"
        "\n"
        "The clocks of node and GCU terminals tick on from the time a host (or the state\n"
        "file) sets. Commands a terminal does not know get status 2 (the library's 1006). Command "
        "0x7E, the simulator's echo, answers\n"
        "status 0 with the payload as data in both families (node replies put the command\n"
        "byte first); a GCU dump frame whose payload starts with 0x7E is echoed whole.\n"
        "\n"
        "Tracing and faults:\n"
        "  --trace           print every request and reply to stderr\n"
        "  --request-log N   keep the newest N request frames (default %zu)\n"
        "  --fault RULE      spoil matching replies, for example\n"
        "                    --fault family=node,command=1,pieces=3,piece-delay=60\n"
        "                    RULE is a comma-separated list of these settings:\n"
        "%s"
        "  --hostile NAME    act as a hostile terminal instead (--hostile help)\n"
        "  --help            show this text\n"
        "  --version         show the version\n",
        models.c_str(), models.c_str(), kDefaultHost, models.c_str(), 1u, 1u,
        static_cast<unsigned long long>(kFirstSyntheticCard), std::size_t{1000}, models.c_str(),
        RequestLog::kDefaultCapacity, faultTextHelp().c_str());
}

void printHostileUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: cynor-sim --hostile BEHAVIOUR [--tcp ADDR:PORT]... [--pty]...\n"
                 "                 [--gcu-polling] [--seed N] [--trace]\n"
                 "\n"
                 "Acts as a hostile terminal that answers requests with crafted replies. Prints\n"
                 "one line per endpoint ('tcp ADDR PORT', 'pty PATH') and runs until SIGINT or\n"
                 "SIGTERM. Without --tcp or --pty it listens on 127.0.0.1, on a free port.\n"
                 "Every dump is ended after %zu spoiled dump frames.\n"
                 "\n"
                 "Behaviours:\n%s",
                 kSpoiledDumpFrames, hostilityHelp().c_str());
}

// Refuses an option's value with the reason; CLI11 names the option.
[[noreturn]] void refuse(const std::string& option, const std::string& reason) {
    throw CLI::ValidationError(option, reason);
}

long long numberOf(const std::string& option, const std::string& text, long long low,
                   long long high) {
    const auto value = util::parseNumber(text, low, high);
    if (!value) refuse(option, value.error());
    return *value;
}

GcuModel modelOf(const std::string& option, const std::string& text) {
    const auto number = util::parseNumber(text, 0, 0xFFFF);
    const EventModel* model =
        number ? eventModelNumbered(static_cast<std::uint16_t>(*number)) : nullptr;
    if (model == nullptr)
        refuse(option, "must be " + eventModelNumbers(" or ") + ", not " + util::quotedText(text));
    return model->model();
}

// The options, read in the order given: --model and the pacing apply to the terminal named
// just before them, so each option's callback runs as it is parsed.
class Reader {
public:
    explicit Reader(ProgramOptions& options) : options_(options) {}

    void define(CLI::App& app) {
        app.set_help_flag();
        app.add_flag("--help,-h", help_);
        app.add_flag("--version", version_);
        endpoint(app, "--tcp", false, false);
        endpoint(app, "--gcu-tcp", false, true);
        endpoint(app, "--pty", true, false);
        endpoint(app, "--gcu-pty", true, true);
        flag(app, "--gcu-polling", [this] {
            options_.gcuPolling = true;
            options_.hostileOptions.pollingFamily = Family::Gcu;
        });
        flag(app, "--gcu-dump-demo", [this] {
            simulatorOnly("--gcu-dump-demo");
            options_.dumpDemo = true;
        });
        flag(app, "--trace", [this] {
            options_.trace = true;
            options_.hostileOptions.traceFrames = true;
        });
        for (const TerminalFamily& family : terminalFamilies()) terminal(app, family);
        value(app, "--model", [this](const std::string& text) {
            if (options_.terminals.empty() || options_.terminals.back().family != Family::Gcu) {
                refuse("--model", "follows the --gcu it applies to");
            }
            options_.terminals.back().model = modelOf("--model", text);
        });
        value(app, "--gcu-model", [this](const std::string& text) {
            simulatorOnly("--gcu-model");
            options_.defaultModel = modelOf("--gcu-model", text);
        });
        value(app, "--reply-delay",
              [this](const std::string& text) { pacing("--reply-delay", text, parseReplyDelay); });
        value(app, "--reply-pieces", [this](const std::string& text) {
            pacing("--reply-pieces", text, parseReplyPieces);
        });
        value(app, "--gcu-event", [this](const std::string& text) {
            simulatorOnly("--gcu-event");
            options_.gcuEventTexts.push_back(text);
        });
        value(app, "--state", [this](const std::string& text) {
            simulatorOnly("--state");
            if (text.empty()) refuse("--state", "needs a file name");
            options_.statePath = text;
        });
        value(app, "--save-every", [this](const std::string& text) {
            simulatorOnly("--save-every");
            options_.saveEvery =
                std::chrono::milliseconds(numberOf("--save-every", text, 1, kMostSaveEveryMs));
        });
        value(app, "--events-every", [this](const std::string& text) {
            simulatorOnly("--events-every");
            options_.eventsEvery =
                std::chrono::milliseconds(numberOf("--events-every", text, 1, kMostEventsEveryMs));
        });
        value(app, "--request-log", [this](const std::string& text) {
            simulatorOnly("--request-log");
            options_.requestLogSize =
                static_cast<std::size_t>(numberOf("--request-log", text, 0, kMostRequestLog));
        });
        value(app, "--fault", [this](const std::string& text) {
            simulatorOnly("--fault");
            std::string error;
            auto rule = parseFaultText(text, error);
            if (!rule) refuse("--fault", error);
            options_.faults.push_back(*rule);
        });
        value(app, "--hostile", [this](const std::string& text) { hostileName_ = text; });
        value(app, "--seed", [this](const std::string& text) {
            options_.hostileOptions.seed =
                static_cast<std::uint32_t>(numberOf("--seed", text, 0, 0xFFFFFFFF));
        });
    }

    // After a successful parse: -1 to run, otherwise the exit status.
    int finish() {
        if (help_) {
            if (hostileName_) {
                printHostileUsage(stdout);
            } else {
                printUsage(stdout);
            }
            return 0;
        }
        if (version_) {
            std::printf("cynor-sim %s\n", CYNOR_VERSION_STRING);
            return 0;
        }
        if (hostileName_) return finishHostile();
        if (options_.endpoints.empty()) options_.endpoints.push_back({false, {kDefaultHost, 0}});
        return -1;
    }

private:
    int finishHostile() {
        if (*hostileName_ == "help") {
            printHostileUsage(stdout);
            return 0;
        }
        options_.hostile = hostilityFromName(*hostileName_);
        if (!options_.hostile) {
            std::fprintf(stderr,
                         "cynor-sim: unknown behaviour %s (cynor-sim --hostile help lists them)\n",
                         util::quotedText(*hostileName_).c_str());
            return 2;
        }
        if (!simulatorOnly_.empty()) {
            std::fprintf(stderr, "cynor-sim: %s does not go with --hostile\n",
                         simulatorOnly_.c_str());
            return 2;
        }
        if (options_.endpoints.empty()) options_.endpoints.push_back({false, {kDefaultHost, 0}});
        return -1;
    }

    void simulatorOnly(const char* option) {
        if (simulatorOnly_.empty()) simulatorOnly_ = option;
    }

    void flag(CLI::App& app, const std::string& name, std::function<void()> apply) {
        app.add_flag_function(name, [apply](std::int64_t) { apply(); })->trigger_on_parse();
    }

    void value(CLI::App& app, const std::string& name,
               std::function<void(const std::string&)> apply) {
        app.add_option_function<std::string>(name, std::move(apply))
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }

    void endpoint(CLI::App& app, const std::string& name, bool pty, bool gcuPolling) {
        if (pty) {
            flag(app, name, [this, gcuPolling, name] {
                if (gcuPolling) simulatorOnly("--gcu-pty");
                options_.endpoints.push_back({true, {}, gcuPolling});
            });
            return;
        }
        value(app, name, [this, name, gcuPolling](const std::string& text) {
            if (gcuPolling) simulatorOnly("--gcu-tcp");
            const auto address = parseTcpAddress(text);
            if (!address) refuse(name, "must be ADDR:PORT, not " + util::quotedText(text));
            options_.endpoints.push_back({false, *address, gcuPolling});
        });
    }

    // --node N, --gcu ID: each terminal once.
    void terminal(CLI::App& app, const TerminalFamily& family) {
        const std::string name = "--" + std::string(family.name);
        value(app, name, [this, name, &family](const std::string& text) {
            simulatorOnly(name == "--node" ? "--node" : "--gcu");
            const auto address =
                static_cast<std::uint16_t>(numberOf(name, text, 0, family.maxAddress));
            if (!named_.insert({family.family, address}).second) {
                refuse(name, std::string(family.name) + " " + std::to_string(address) +
                                 " is named twice");
            }
            options_.terminals.push_back({.family = family.family, .address = address});
        });
    }

    using PacingParser = util::Parsed<ReplyPacing> (*)(std::string_view, ReplyPacing);
    void pacing(const std::string& option, const std::string& text, PacingParser parse) {
        simulatorOnly(option == "--reply-delay" ? "--reply-delay" : "--reply-pieces");
        std::optional<ReplyPacing>& target =
            options_.terminals.empty() ? options_.defaultPacing : options_.terminals.back().pacing;
        const auto parsed = parse(text, target.value_or(ReplyPacing{}));
        if (!parsed) refuse(option, parsed.error());
        target = *parsed;
    }

    ProgramOptions& options_;
    bool help_ = false;
    bool version_ = false;
    std::optional<std::string> hostileName_;
    std::string simulatorOnly_;  // the first option given that only the simulator takes
    std::set<std::pair<Family, std::uint16_t>> named_;
};

}  // namespace

ReadOptions readProgramOptions(int argc, char** argv) {
    ReadOptions read;
    CLI::App app("cynor-sim", "cynor-sim");
    Reader reader(read.options);
    reader.define(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "cynor-sim: %s\ncynor-sim: see cynor-sim --help\n", error.what());
        read.exitStatus = 2;
        return read;
    }
    read.exitStatus = reader.finish();
    return read;
}

}  // namespace cynor::sim::program
