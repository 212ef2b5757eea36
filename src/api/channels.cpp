// Channel exports: open, close, the COM-name mapping, and the raw reads, writes and purges of
// hosts that speak to terminals themselves.
#include <optional>
#include <string_view>

#include "api/boundary.h"
#include "channel/channel.h"
#include "common/arguments.h"
#include "cynor.h"

namespace {

using cynor::api::guarded;
namespace channel = cynor::channel;

// An address text is read up to one character beyond the longest, so that a longer one is
// seen to be too long.
constexpr std::size_t kAddressTextRead = channel::kLongestAddressText + 1;

int openChannel(int* handle, const char* address, int baudRateOrPort, int mode,
                const char* localAddress, int localPort, unsigned int timeoutMs) {
    cynor::IntOutput opened;
    if (const int refused = cynor::viewRequiredOutput(handle, "handle", opened);
        refused != CYNOR_OK) {
        return refused;
    }
    std::string_view addressText;
    if (const int refused = cynor::viewText(address, "address", kAddressTextRead, addressText);
        refused != CYNOR_OK) {
        return refused;
    }
    // The local address is read only when the local port asks for a bind.
    const std::optional<std::string_view> localText =
        channel::bindsLocally(localPort) ? cynor::optionalText(localAddress, kAddressTextRead)
                                         : std::nullopt;
    return channel::channelOpen({.address = addressText,
                                 .baudRateOrPort = baudRateOrPort,
                                 .mode = mode,
                                 .localAddress = localText,
                                 .localPort = localPort,
                                 .timeoutMs = timeoutMs},
                                opened);
}

// The three-argument form: no close probe, no bind, the default connect time-out.
int openPlainChannel(int* handle, const char* address, int baudRateOrPort) {
    return openChannel(handle, address, baudRateOrPort, channel::kPlainOpenMode, address,
                       channel::kNoLocalPort, channel::kDefaultConnectTimeoutMs);
}

int readRawData(int handle, unsigned char* buffer, int* length, int defaultMaximum,
                unsigned int timeoutMs) {
    cynor::ReplyView read;
    if (const int refused =
            cynor::viewReply(buffer, length, {"buffer", "length"}, defaultMaximum, read);
        refused != CYNOR_OK) {
        return refused;
    }
    return channel::readRaw(handle, read.buffer, read.length, timeoutMs);
}

int writeRawData(int handle, const unsigned char* buffer, int length, int* written) {
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(buffer, "buffer", length, bytes);
        refused != CYNOR_OK) {
        return refused;
    }
    return channel::writeRaw(handle, bytes, cynor::IntOutput(written));
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL CYNOROpenChannel(int* handle, const char* address,
                                          int baudRateOrPort) noexcept {
    return guarded([&] { return openPlainChannel(handle, address, baudRateOrPort); });
}
CYNOR_API int CYNOR_CALL qelOpenChannel(int* handle, const char* address,
                                        int baudRateOrPort) noexcept {
    return guarded([&] { return openPlainChannel(handle, address, baudRateOrPort); });
}
CYNOR_API int CYNOR_CALL vqOpenChannel(int* handle, const char* address,
                                       int baudRateOrPort) noexcept {
    return guarded([&] { return openPlainChannel(handle, address, baudRateOrPort); });
}

CYNOR_API int CYNOR_CALL vqOpenChannelEX2(int* handle, const char* address, int baudRateOrPort,
                                          int mode, const char* localAddress, int localPort,
                                          unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return openChannel(handle, address, baudRateOrPort, mode, localAddress, localPort,
                           timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL CYNORCloseChannel(int handle) noexcept {
    return guarded([&] { return channel::channelClose(handle); });
}
CYNOR_API int CYNOR_CALL qelCloseChannel(int handle) noexcept {
    return guarded([&] { return channel::channelClose(handle); });
}
CYNOR_API int CYNOR_CALL vqCloseChannel(int handle) noexcept {
    return guarded([&] { return channel::channelClose(handle); });
}

// NULL, like "", removes the mapping. A path is read up to one character beyond the longest
// the platform allows, so that a longer one is seen to be too long.
CYNOR_API int CYNOR_CALL CYNORMapSerialPort(int comNumber, const char* devicePath) noexcept {
    return guarded([&] {
        return channel::mapSerialPort(
            comNumber, cynor::leadingText(devicePath, channel::kLongestDevicePath + 1));
    });
}

CYNOR_API int CYNOR_CALL CYNORReadData(int handle, unsigned char* buffer, int* length,
                                       unsigned int timeoutMs) noexcept {
    return guarded([&] {
        return readRawData(handle, buffer, length, channel::kRawReadDefaultMaximum, timeoutMs);
    });
}

// Leaves 0 behind length after any failure, a refused buffer included.
CYNOR_API int CYNOR_CALL qelReadData(int handle, unsigned char* buffer, int* length,
                                     unsigned int timeoutMs) noexcept {
    return guarded([&] {
        const int result =
            readRawData(handle, buffer, length, channel::kQelReadDefaultMaximum, timeoutMs);
        if (result != CYNOR_OK) {
            cynor::IntOutput(length).set(0);
        }
        return result;
    });
}

CYNOR_API int CYNOR_CALL CYNORWriteData(int handle, const unsigned char* buffer, int length,
                                        int* written, int /*reserved*/) noexcept {
    return guarded([&] { return writeRawData(handle, buffer, length, written); });
}
CYNOR_API int CYNOR_CALL qelWriteData(int handle, const unsigned char* buffer, int length,
                                      int* written, int /*reserved*/) noexcept {
    return guarded([&] { return writeRawData(handle, buffer, length, written); });
}

CYNOR_API int CYNOR_CALL CYNORClearBuffer(int handle) noexcept {
    return guarded([&] { return channel::channelPurge(handle); });
}
CYNOR_API int CYNOR_CALL qelClearBuffer(int handle) noexcept {
    return guarded([&] { return channel::channelPurge(handle); });
}

}  // extern "C"
