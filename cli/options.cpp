/*
 * Ties each shared option to a field of GlobalOptions, so that CLI11 writes the typed values
 * straight into the caller's object during the parse. That object must therefore outlive the
 * parse. The values the fields hold at registration are the defaults, and capture_default_str
 * copies them into the help text. The checks reject a bad value before a session is built.
 */
#include "options.h"

#include <CLI/CLI.hpp>

namespace cynor::cli {

void addGlobalOptions(CLI::App& app, GlobalOptions& options) {
    const std::string channel = "Channel";
    // Neither --port nor --host is required or excludes the other here, so the parse accepts both
    // or none.
    app.add_option("--port", options.port,
                   "serial port: COM1 to COM255, or a device path such as /dev/ttyUSB0")
        ->group(channel);
    app.add_option("--baud", options.baud, "serial line speed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber)
        ->group(channel);
    app.add_option("--host", options.host, "the terminal's dotted IPv4 address (TCP)")
        ->group(channel);
    app.add_option("--tcp-port", options.tcpPort, "the terminal's TCP port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535))
        ->group(channel);
    app.add_flag("--probe", options.probe,
                 "TCP: watch the new connection for 1 s and fail when the terminal drops it")
        ->group(channel);
    // Taken as plain text; the ADDR:PORT form is not checked during the parse.
    app.add_option("--bind", options.bind, "TCP: bind the local end to ADDR:PORT first")
        ->group(channel);
    app.add_option("--connect-timeout", options.connectTimeoutMs,
                   "TCP: milliseconds the connection may take")
        ->capture_default_str()
        ->check(CLI::PositiveNumber)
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
    // A new model has to be added to this set as well as to the help text, or the parse refuses
    // it.
    app.add_option("--model", options.model, "GCU terminal model: 412 or 437")
        ->capture_default_str()
        ->check(CLI::IsMember({412, 437}))
        ->group(terminal);
    // Zero is allowed here, unlike for --connect-timeout, which must be positive.
    app.add_option("--timeout", options.timeoutMs, "milliseconds each read of a reply may wait")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber)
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
