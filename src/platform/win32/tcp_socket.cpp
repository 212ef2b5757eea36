// TCP sockets over Windows Sockets 2.2: overlapped stream sockets, the optional local bind,
// and a connection made under a connect notification with a time-out, optionally followed by
// a probe for a terminal that closes new connections at once.
#include <algorithm>
#include <array>

#include "common/endpoint_text.h"
#include "common/last_error.h"
#include "cynor.h"
#include "platform/system_cause.h"
#include "platform/win32/win32.h"

namespace cynor::platform {

namespace {

constexpr WORD kSocketVersion = MAKEWORD(2, 2);
// Drains in pieces of this size, and at most this much in one drain.
constexpr std::size_t kDrainPiece = 4096;
constexpr std::size_t kLongestDrain = 1024 * 1024;

// The notifications of one connect: the event they are selected on, released on every exit.
class ConnectEvent {
public:
    ConnectEvent() : event_(WSACreateEvent()) {}
    ~ConnectEvent() {
        if (valid()) {
            WSAResetEvent(event_);
            WSACloseEvent(event_);
        }
    }
    ConnectEvent(const ConnectEvent&) = delete;
    ConnectEvent& operator=(const ConnectEvent&) = delete;

    bool valid() const { return event_ != WSA_INVALID_EVENT; }
    WSAEVENT get() const { return event_; }

private:
    WSAEVENT event_;
};

sockaddr_in ipv4Address(std::uint32_t ipv4, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = ipv4;
    return address;
}

// Reads and clears the network events recorded on the socket; false when that fails with
// anything but "would block". Events stays zero when nothing could be read.
bool readNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS& events) {
    events = WSANETWORKEVENTS{};
    if (WSAEnumNetworkEvents(socket, event, &events) == 0) {
        return true;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

bool connectionEstablished(const WSANETWORKEVENTS& events) {
    return events.lNetworkEvents == FD_CONNECT && events.iErrorCode[FD_CONNECT_BIT] == 0;
}

// Watches the new connection for kCloseProbeMs; true when the terminal closed it.
bool peerClosesAtOnce(SOCKET socket, WSAEVENT event, bool& selected) {
    WSAResetEvent(event);
    selected = WSAEventSelect(socket, event, FD_CLOSE) == 0;
    if (!selected) {
        return false;
    }
    WSAWaitForMultipleEvents(1, &event, TRUE, kCloseProbeMs, FALSE);
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(socket, event, &events);
    return events.lNetworkEvents == FD_CLOSE;
}

}  // namespace

bool startSocketLayer() {
    WSADATA data{};
    return WSAStartup(kSocketVersion, &data) == 0;
}

void stopSocketLayer() { WSACleanup(); }

NativeHandle createTcpSocket() {
    const SOCKET socket = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (socket == INVALID_SOCKET) {
        noteSystemCause(CYNOR_E_OPEN_FAILED, WSAGetLastError(), "cannot create a TCP socket");
        return kInvalidHandle;
    }
    return static_cast<NativeHandle>(socket);
}

bool bindSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port) {
    const sockaddr_in local = ipv4Address(ipv4, port);
    if (bind(win32::asSocket(socket), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) !=
        0) {
        noteSystemCause(CYNOR_E_BIND_FAILED, WSAGetLastError(), "cannot bind to %s",
                        endpointText(ipv4, port).c_str());
        return false;
    }
    return true;
}

// With no receive buffer the received bytes go straight into the posted receive buffer, so a
// reply the terminal sent at once is read at once.
void setReplyReceiveBuffer(NativeHandle socket) {
    const int size = 0;
    setsockopt(win32::asSocket(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
               sizeof(size));
}

ConnectOutcome connectSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port,
                             std::uint32_t timeoutMs, bool closeProbe) {
    const SOCKET s = win32::asSocket(socket);
    const EndpointText terminal = endpointText(ipv4, port);
    ConnectEvent event;
    if (!event.valid() || WSAEventSelect(s, event.get(), FD_CONNECT) != 0) {
        noteSystemCause(CYNOR_E_IO_FAILED, WSAGetLastError(),
                        "connect to %s: the connect notification cannot be selected",
                        terminal.c_str());
        return ConnectOutcome::Failed;
    }
    const sockaddr_in address = ipv4Address(ipv4, port);
    // The notification decides the outcome, not the immediate result.
    WSAConnect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address), nullptr, nullptr,
               nullptr, nullptr);
    WSAEVENT waitOn = event.get();
    const DWORD waited = WSAWaitForMultipleEvents(1, &waitOn, FALSE, timeoutMs, FALSE);
    if (waited == WSA_WAIT_TIMEOUT) {
        noteCause(CYNOR_E_TIMEOUT, "connect to %s: no connection within %u ms", terminal.c_str(),
                  static_cast<unsigned>(timeoutMs));
        return ConnectOutcome::TimedOut;
    }
    if (waited != WSA_WAIT_EVENT_0) {
        noteSystemCause(CYNOR_E_WAIT_FAILED, WSAGetLastError(), "waiting to connect to %s failed",
                        terminal.c_str());
        return ConnectOutcome::WaitFailed;
    }
    WSANETWORKEVENTS events{};
    if (!readNetworkEvents(s, event.get(), events)) {
        noteSystemCause(CYNOR_E_IO_FAILED, WSAGetLastError(), "connect to %s", terminal.c_str());
        return ConnectOutcome::Failed;
    }
    if (!connectionEstablished(events)) {
        noteSystemCause(CYNOR_E_IO_FAILED, events.iErrorCode[FD_CONNECT_BIT], "connect to %s",
                        terminal.c_str());
        return ConnectOutcome::Failed;
    }
    if (closeProbe) {
        bool selected = false;
        if (peerClosesAtOnce(s, event.get(), selected)) {
            noteCause(CYNOR_E_PEER_CLOSED, "connect to %s: the terminal closed the new connection",
                      terminal.c_str());
            return ConnectOutcome::PeerClosed;
        }
        if (!selected) {
            noteSystemCause(CYNOR_E_IO_FAILED, WSAGetLastError(),
                            "connect to %s: the close notification cannot be selected",
                            terminal.c_str());
            return ConnectOutcome::Failed;
        }
    }
    // The event is closed when this call returns: the connected socket must no longer signal
    // it, or a later notification would set an event that no longer exists.
    WSAEventSelect(s, nullptr, 0);
    return ConnectOutcome::Connected;
}

void shutdownSocket(NativeHandle socket) { shutdown(win32::asSocket(socket), SD_BOTH); }

// The connected socket is non-blocking (the connect notification made it so), and it is asked
// only for bytes reported waiting, so no receive waits. It drains as long as bytes are waiting,
// and no more than a bound, so that a peer that keeps sending cannot hold the drain.
std::size_t drainSocket(NativeHandle socket) {
    const SOCKET s = win32::asSocket(socket);
    std::array<char, kDrainPiece> scratch{};
    std::size_t discarded = 0;
    while (discarded < kLongestDrain) {
        u_long waiting = 0;
        if (ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting == 0) {
            break;
        }
        const std::size_t wanted = std::min(
            {scratch.size(), static_cast<std::size_t>(waiting), kLongestDrain - discarded});
        const int got = recv(s, scratch.data(), static_cast<int>(wanted), 0);
        if (got <= 0) {
            break;
        }
        discarded += static_cast<std::size_t>(got);
    }
    return discarded;
}

bool isConnectionReset(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET;
}

bool closeSocket(NativeHandle socket) { return closesocket(win32::asSocket(socket)) == 0; }

}  // namespace cynor::platform
