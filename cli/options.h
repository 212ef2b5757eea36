// The options every subcommand shares: which terminal, over which channel, and how to print.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace cynor::cli {

struct GlobalOptions {
    // Serial: "COM3", or on Linux a device path such as /dev/ttyUSB0.
    std::string port;
    int baud = 9600;
    // TCP: a dotted IPv4 address and the terminal's port.
    std::string host;
    int tcpPort = 4001;
    bool probe = false;  // open mode 2: fail when the terminal drops the new connection
    std::string bind;    // ADDR:PORT to bind the local end to
    long long connectTimeoutMs = 5000;

    int node = 1;               // node-addressed terminals
    int gcu = 1;                // GCU-addressed terminals: the unit address
    std::string model = "412";  // 412, 437 or auto (refused: see Session::gcu)
    long long timeoutMs = 1000;
    std::string pacing = "prescribed";  // or "reply"
    int gapMs = 10;

    bool trace = false;
    std::string tracePcap;
    bool json = false;
};

// Adds the shared options to the program; they may stand before or after the subcommand.
void addGlobalOptions(CLI::App& app, GlobalOptions& options);

}  // namespace cynor::cli
