#include "channel_options.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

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

bool isDottedAddress(const std::string& host) {
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// The library takes dotted IPv4 addresses only: a host name (localhost, a name in /etc/hosts or
// the resolver's) becomes its first IPv4 address here. A name that does not resolve is a bad
// argument, said with the resolver's words.
std::string dottedAddress(const std::string& host) {
    if (isDottedAddress(host)) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        throw UsageError("--host '" + host + "' has no IPv4 address: " +
                         (error != 0 ? ::gai_strerror(error) : "no address"));
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

TcpOptions tcpOptions(const GlobalOptions& options) {
    TcpOptions tcp;
    tcp.connectTimeout = Milliseconds(options.connectTimeoutMs);
    if (!options.bind.empty()) {
        const std::size_t colon = options.bind.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            throw UsageError("--bind takes ADDR:PORT, not '" + options.bind + "'");
        }
        tcp.localAddress = dottedAddress(options.bind.substr(0, colon));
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
    Channel channel;
    if (!options.host.empty()) {
        const std::string host = dottedAddress(options.host);
        const auto port = static_cast<std::uint16_t>(options.tcpPort);
        if (options.probe) {
            channel = Channel::tcpWatched(host, port, tcpOptions(options));
        } else if (!options.bind.empty() ||
                   options.connectTimeoutMs != TcpOptions{}.connectTimeout.count()) {
            channel = Channel::tcp(host, port, tcpOptions(options));
        } else {
            channel = Channel::tcp(host, port);
        }
    } else if (!options.port.empty()) {
        channel = isComName(options.port)
                      ? Channel::serial(options.port, options.baud)
                      : Channel::serialDevice(options.port, options.baud, kMappedComNumber);
    } else {
        throw UsageError("no terminal given: use --port NAME or --host ADDRESS");
    }
    // Every channel of the tool carries its own unit address, so nothing depends on the
    // process-wide one.
    channel.setUnitAddress(options.gcu);
    if (options.pacing == "reply") {
        channel.setPacing(Pacing::Reply);
        channel.setGap(Milliseconds(options.gapMs));
    }
    return channel;
}

}  // namespace cynor::cli
