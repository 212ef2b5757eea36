/*
 * Turns the parsed global options into an open channel. A host leads to a TCP channel and a port
 * name to a serial one; giving both or neither is a usage error. TCP settings are gathered in a
 * helper that also checks the bind address, so bad values are reported before any connection is
 * tried.
 */
#include "channel_options.h"

#include <cctype>

#include "app_errors.h"
#include "hex.h"

namespace cynor::cli {
namespace {

// Accepts COM in any case followed by digits alone: "com12" passes, while "COM" and "COM1x" are
// taken as device paths.
bool isComName(const std::string& name) {
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

TcpOptions tcpOptions(const GlobalOptions& options) {
    TcpOptions tcp;
    tcp.connectTimeout = Milliseconds(options.connectTimeoutMs);
    if (!options.bind.empty()) {
        // Splitting at the last colon leaves earlier colons in the address.
        const std::size_t colon = options.bind.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            throw UsageError("--bind takes ADDR:PORT, not '" + options.bind + "'");
        }
        tcp.localAddress = options.bind.substr(0, colon);
        tcp.localPort = static_cast<int>(
            parseNumber(options.bind.substr(colon + 1), 129, 65535, "--bind port"));
    }
    return tcp;
}

}  // namespace

Channel openChannel(const GlobalOptions& options) {
    if (!options.port.empty() && !options.host.empty()) {
        throw UsageError("give either --port or --host, not both");
    }
    if (!options.host.empty()) {
        const auto port = static_cast<std::uint16_t>(options.tcpPort);
        if (options.probe) return Channel::tcpWatched(options.host, port, tcpOptions(options));
        // Custom settings are passed when a bind address is given or the timeout differs from the
        // library's default.
        if (!options.bind.empty() ||
            options.connectTimeoutMs != TcpOptions{}.connectTimeout.count()) {
            return Channel::tcp(options.host, port, tcpOptions(options));
        }
        return Channel::tcp(options.host, port);
    }
    if (!options.port.empty()) {
        if (isComName(options.port)) return Channel::serial(options.port, options.baud);
        return Channel::serialDevice(options.port, options.baud, kMappedComNumber);
    }
    throw UsageError("no terminal given: use --port NAME or --host ADDRESS");
}

}  // namespace cynor::cli
