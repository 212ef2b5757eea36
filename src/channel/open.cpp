// Opening a channel: "COMn" names a serial port, any other text the IPv4 address of a
// terminal reached over TCP. The new port or socket is entered in the registry last.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "channel/ipv4_address.h"
#include "channel/registry.h"
#include "common/last_error.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

// Working copy of an address text: its characters and the ending NUL.
using AddressField = std::array<char, kLongestAddressText + 1>;

constexpr std::size_t kSerialDigitIndex = platform::kSerialNamePrefix.size();
// The serial device path is "\\.\" and the name within another 20-byte field.
constexpr std::size_t kLongestSerialName = 15;
constexpr std::uint32_t kSerialSettlePauseMs = 100;
constexpr std::uint32_t kPortBits = 0xFFFF;

// Copies a text into the field; nothing when it does not fit with its NUL.
std::optional<std::string_view> copyText(std::string_view text, AddressField& field) {
    if (text.size() >= field.size()) {
        return std::nullopt;
    }
    std::copy(text.begin(), text.end(), field.begin());
    field[text.size()] = '\0';
    return std::string_view(field.data(), text.size());
}

void upperCaseLetters(AddressField& field) {
    for (char& c : field) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// No slot holds the new port or socket (mutex not owned, or the table full): the opener closes
// it. After 1126 the slot holds it and the channel stays open.
bool slotNotTaken(int allocated) {
    return allocated == CYNOR_E_MUTEX_TIMEOUT || allocated == CYNOR_E_OPEN_FAILED;
}

int openSerialChannel(std::string_view name, int baudRate, Handle& handle) {
    if (name.size() <= kSerialDigitIndex || !isDigit(name[kSerialDigitIndex])) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "serial port name '%.*s' has no digit after COM",
                  static_cast<int>(name.size()), name.data());
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    if (name.size() > kLongestSerialName) {
        noteCause(
            CYNOR_E_STATUS1_OR_BAD_NAME, "serial port name '%.*s' is longer than %u characters",
            static_cast<int>(name.size()), name.data(), static_cast<unsigned>(kLongestSerialName));
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const platform::NativeHandle port = platform::openSerialPort(name);
    if (port == platform::kInvalidHandle) {
        return CYNOR_E_OPEN_FAILED;
    }
    // The port's answers to the settings are not examined: a refused speed leaves its own.
    platform::applySerialLineSettings(port, static_cast<std::uint32_t>(baudRate));
    platform::applySerialTimeouts(port);
    platform::sleepMs(kSerialSettlePauseMs);
    platform::setSerialEventMask(port);
    const int result = allocateChannelSlot(ChannelKind::Serial, port, handle);
    if (slotNotTaken(result)) {
        platform::closeSerial(port);
    }
    return result;
}

void discardSocket(platform::NativeHandle socket) {
    platform::shutdownSocket(socket);
    platform::closeSocket(socket);
}

// A local address that is no dotted IPv4 address cannot be bound to.
bool bindToLocal(platform::NativeHandle socket, const OpenRequest& request) {
    AddressField field{};
    const std::optional<std::string_view> local =
        request.localAddress ? copyText(*request.localAddress, field) : std::nullopt;
    std::uint32_t ipv4 = 0;
    if (!local || !parseIpv4(*local, ipv4)) {
        noteCause(CYNOR_E_BIND_FAILED, "local address '%.*s' is not four dotted decimal parts",
                  local ? static_cast<int>(local->size()) : 0, local ? local->data() : "");
        return false;
    }
    return platform::bindSocket(
        socket, ipv4,
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(request.localPort) & kPortBits));
}

int resultOfConnect(platform::ConnectOutcome outcome) {
    switch (outcome) {
        case platform::ConnectOutcome::Connected:
            return CYNOR_OK;
        case platform::ConnectOutcome::TimedOut:
            return CYNOR_E_TIMEOUT;
        case platform::ConnectOutcome::WaitFailed:
            return CYNOR_E_WAIT_FAILED;
        case platform::ConnectOutcome::PeerClosed:
            return CYNOR_E_PEER_CLOSED;
        case platform::ConnectOutcome::Failed:
            break;
    }
    return CYNOR_E_IO_FAILED;
}

int openTcpChannel(std::string_view address, const OpenRequest& request, Handle& handle) {
    const platform::NativeHandle socket = platform::createTcpSocket();
    if (socket == platform::kInvalidHandle) {
        return CYNOR_E_OPEN_FAILED;
    }
    if (bindsLocally(request.localPort) && !bindToLocal(socket, request)) {
        discardSocket(socket);
        return CYNOR_E_BIND_FAILED;
    }
    platform::setReplyReceiveBuffer(socket);
    // Host names are never looked up.
    std::uint32_t ipv4 = 0;
    if (!parseIpv4(address, ipv4)) {
        noteCause(CYNOR_E_IO_FAILED,
                  "address '%.*s' is not four dotted decimal parts (0 to 255, no leading zeros); "
                  "host names are not looked up",
                  static_cast<int>(address.size()), address.data());
        discardSocket(socket);
        return CYNOR_E_IO_FAILED;
    }
    const auto port =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(request.baudRateOrPort) & kPortBits);
    const int connected = resultOfConnect(platform::connectSocket(
        socket, ipv4, port, request.timeoutMs, request.mode == kCloseProbeMode));
    if (connected != CYNOR_OK) {
        discardSocket(socket);
        return connected;
    }
    const int result = allocateChannelSlot(ChannelKind::Tcp, socket, handle);
    if (slotNotTaken(result)) {
        discardSocket(socket);
    }
    return result;
}

int openChannel(const OpenRequest& request, Handle& handle) {
    AddressField field{};
    if (!copyText(request.address, field)) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "address text is longer than %u characters",
                  static_cast<unsigned>(field.size() - 1));
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    // Serial names count in any case; an address keeps the text as the host wrote it.
    AddressField upper = field;
    upperCaseLetters(upper);
    const std::string_view name(upper.data());
    if (name.starts_with(platform::kSerialNamePrefix)) {
        return openSerialChannel(name, request.baudRateOrPort, handle);
    }
    const std::string_view address(field.data());
    if (bindsLocally(request.localPort) && !request.localAddress) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME,
                  "local port %d asks for a bind but no local address is given", request.localPort);
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return openTcpChannel(address, request, handle);
}

}  // namespace

int mapSerialPort(int comNumber, std::string_view devicePath) {
    if (!platform::mapSerialPort(comNumber, devicePath)) {
        noteCause(CYNOR_E_STATUS1_OR_BAD_NAME,
                  "COM%d cannot be mapped: the number is not 1 to 255 or the path is too long",
                  comNumber);
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return CYNOR_OK;
}

int channelOpen(const OpenRequest& request, IntOutput handle) {
    Handle opened = 0;
    const int result = openChannel(request, opened);
    if (result == CYNOR_OK || result == CYNOR_E_MUTEX_RELEASE) {
        handle.set(opened);
    }
    return result;
}

}  // namespace cynor::channel
