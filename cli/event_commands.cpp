// Subcommands for a GCU terminal's events: one poll, or a watch that polls until interrupted
// and reopens the channel whenever it fails.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app_errors.h"
#include "commands.h"
#include "gcu_session.h"
#include "json_records.h"
#include "util/stop_request.h"

namespace cynor::cli {
namespace {

// The option parser fills this in and watch() reads it later. backoffMaxMs may be smaller than
// backoffMinMs here, since watch() evens that out.
struct WatchSettings {
    int command = GcuTerminal::kDefaultPollCommand;
    int intervalMs = 500;
    int backoffMinMs = 100;
    int backoffMaxMs = 5000;
};

void say(const std::string& text) {
    std::fprintf(stderr, "cynor: events watch: %s\n", text.c_str());
    std::fflush(stderr);
}

// Polls until a stop signal. A failure of any kind closes the channel and reopens it after a
// pause that doubles from backoffMinMs to backoffMaxMs, and is reset by a successful poll.
void watch(Session& session, const WatchSettings& settings) {
    util::StopRequest stop;
    const util::SignalStop signals(stop);
    session.setFamily(FamilyHint::Gcu);
    Channel channel = session.openChannel();
    const GcuTerminal gcu = session.gcu(channel);
    const Milliseconds minBackoff(settings.backoffMinMs);
    const Milliseconds maxBackoff(std::max(settings.backoffMaxMs, settings.backoffMinMs));
    Milliseconds backoff = minBackoff;
    say("watching unit " + std::to_string(gcu.unitId()) + "; stop with Ctrl-C");
    while (!stop.requested()) {
        try {
            for (const Event& event : gcu.pollEvents(static_cast<std::uint8_t>(settings.command))) {
                session.out().record(json::eventJson(event, session.terminalName()));
            }
            backoff = minBackoff;
            stop.waitFor(Milliseconds(settings.intervalMs));
            continue;
        } catch (const Error& error) {
            say(std::string(error.what()) + "; closing the channel, reopening in " +
                std::to_string(backoff.count()) + " ms");
        }
        channel = Channel();
        while (!stop.waitFor(backoff)) {
            backoff = std::min(backoff * 2, maxBackoff);
            try {
                channel = session.openChannel();
                say("channel reopened");
                break;
            } catch (const Error& error) {
                say("reopen failed: " + std::string(error.what()) + "; next attempt in " +
                    std::to_string(backoff.count()) + " ms");
            }
        }
    }
    say("stopped");
    throw Interrupted(signals.signal(),
                      "events watch stopped by " +
                          std::string(signals.signal() == SIGTERM ? "SIGTERM" : "SIGINT"));
}

}  // namespace

void addEventCommands(CLI::App& app, Selection& selection) {
    CLI::App* events = addCommand(app, "events", "a GCU terminal's events");
    events->require_subcommand(1);

    CLI::App* poll = addCommand(*events, "poll", "collect the pending events once");
    auto command = std::make_shared<int>(GcuTerminal::kDefaultPollCommand);
    poll->add_option("--command", *command, "polling command byte")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    onRun(poll, selection, [command](Session& session) {
        withGcu([&](const GcuTerminal& gcu) {
            Json list = Json::array();
            for (const Event& event : gcu.pollEvents(static_cast<std::uint8_t>(*command))) {
                list.push_back(json::eventJson(event, session.terminalName()));
            }
            return Json{{"count", list.size()}, {"events", list}};
        })(session);
    });

    CLI::App* watchCommand =
        addCommand(*events, "watch",
                   "poll repeatedly and print each event as it arrives, until SIGINT or SIGTERM; "
                   "reopens the channel when it fails");
    auto settings = std::make_shared<WatchSettings>();
    watchCommand->add_option("--command", settings->command, "polling command byte")
        ->capture_default_str()
        ->check(CLI::Range(0, 255));
    watchCommand->add_option("--interval", settings->intervalMs, "milliseconds between polls")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    watchCommand
        ->add_option("--backoff-min", settings->backoffMinMs,
                     "first pause in milliseconds before reopening a failed channel")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    watchCommand
        ->add_option("--backoff-max", settings->backoffMaxMs,
                     "longest pause in milliseconds before reopening")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    onRun(watchCommand, selection, [settings](Session& session) { watch(session, *settings); });
}

}  // namespace cynor::cli
