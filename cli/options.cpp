#include "options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>

namespace cynor::cli {
namespace {

// A whole number of milliseconds within [low, high], refused with a short text.
CLI::Validator milliseconds(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
                return "a number of milliseconds from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not '" + text.substr(0, 24) + "'";
            }
            return "";
        },
        "MS");
}

}  // namespace

void addGlobalOptions(CLI::App& app, GlobalOptions& options) {
    const std::string channel = "Channel";
    app.add_option("--port", options.port,
                   "serial port: COM1 to COM255, or a device path such as /dev/ttyUSB0")
        ->group(channel);
    app.add_option("--baud", options.baud, "serial line speed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber)
        ->group(channel);
    app.add_option("--host", options.host, "the terminal's IPv4 address or host name (TCP)")
        ->group(channel);
    app.add_option("--tcp-port", options.tcpPort, "the terminal's TCP port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535))
        ->group(channel);
    app.add_flag("--probe", options.probe,
                 "TCP: watch the new connection for 1 s and fail when the terminal drops it")
        ->group(channel);
    app.add_option("--bind", options.bind, "TCP: bind the local end to ADDR:PORT first")
        ->group(channel);
    app.add_option("--connect-timeout", options.connectTimeoutMs,
                   "TCP: milliseconds the connection may take")
        ->capture_default_str()
        ->check(milliseconds(1, 4294967295LL))
        ->group(channel);

    const std::string terminal = "Terminal";
    app.add_option("--node", options.node, "node number of a node-addressed terminal")
        ->capture_default_str()
        ->check(CLI::Range(0, 255))
        ->group(terminal);
    app.add_option("--gcu", options.gcu, "unit address of a GCU-addressed terminal")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535))
        ->group(terminal);
    app.add_option("--model", options.model,
                   "GCU terminal model: 412 or 437 (it decides the event layout; 'auto' is "
                   "refused with the reason)")
        ->capture_default_str()
        ->check(CLI::IsMember({"412", "437", "auto"}))
        ->group(terminal);
    app.add_option("--timeout", options.timeoutMs, "milliseconds each read of a reply may wait")
        ->capture_default_str()
        ->check(milliseconds(0, 4294967295LL))
        ->group(terminal);
    app.add_option("--pacing", options.pacing,
                   "how exchanges wait for replies: 'prescribed' (the fixed pauses) or 'reply' "
                   "(each wait ends when the reply is whole)")
        ->capture_default_str()
        ->check(CLI::IsMember({"prescribed", "reply"}))
        ->group(terminal);
    app.add_option("--gap", options.gapMs,
                   "with --pacing reply: least milliseconds between exchanges on the line")
        ->capture_default_str()
        ->check(milliseconds(0, 1000))
        ->group(terminal);

    const std::string output = "Output";
    app.add_flag("--json", options.json, "print one JSON document (one JSON line per event)")
        ->group(output);
    app.add_flag("--trace", options.trace,
                 "print every piece of bytes on the channel to stderr, with decoded headers")
        ->group(output);
    app.add_option("--trace-pcap", options.tracePcap,
                   "write every piece of bytes on the channel to a pcap file")
        ->group(output);
}

}  // namespace cynor::cli
