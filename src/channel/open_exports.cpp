// The open exports and the COM-name mapping export.
#include "channel/channel.h"
#include "cynor.h"
#include "platform/platform.h"

namespace {

// The handle is written only when the channel is open (0) or open but the registry mutex
// could not be released (1126).
int openAndReport(int* handle, const cynor::channel::OpenRequest& request) {
    // Refused before anything is opened: a channel opened without a place for its handle could not
    // be named again to close it.
    if (handle == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    // A local receives the handle, so the host's variable keeps its old value after a failure such
    // as 1201.
    cynor::channel::Handle opened = 0;
    const int result = cynor::channel::channelOpen(request, opened);
    // After 1126 the slot stays taken, so the host needs the handle to use or close the channel.
    if (result == CYNOR_OK || result == CYNOR_E_MUTEX_RELEASE) {
        *handle = opened;
    }
    return result;
}

// The three-argument form: mode 1, no bind, a 5000 ms connect time-out.
int openSimple(int* handle, const char* address, int baudRateOrPort) {
    cynor::channel::OpenRequest request;
    request.address = address;
    // The address text decides the meaning: a baud rate after "COMn", otherwise a TCP port cut to
    // its low 16 bits, so 65616 connects to port 80.
    request.baudRateOrPort = baudRateOrPort;
    request.mode = 1;
    request.localAddress = address;
    request.localPort = 0;
    request.timeoutMs = 5000;
    return openAndReport(handle, request);
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL CYNOROpenChannel(int* handle, const char* address, int baudRateOrPort) noexcept {
    return openSimple(handle, address, baudRateOrPort);
}
CYNOR_API int CYNOR_CALL qelOpenChannel(int* handle, const char* address, int baudRateOrPort) noexcept {
    return openSimple(handle, address, baudRateOrPort);
}
CYNOR_API int CYNOR_CALL vqOpenChannel(int* handle, const char* address, int baudRateOrPort) noexcept {
    return openSimple(handle, address, baudRateOrPort);
}

// For a "COMn" address only the baud rate counts; mode, local address, local port and time-out are
// ignored.
CYNOR_API int CYNOR_CALL vqOpenChannelEX2(int* handle, const char* address, int baudRateOrPort,
                                          int mode, const char* localAddress, int localPort,
                                          unsigned int timeoutMs) noexcept {
    cynor::channel::OpenRequest request;
    request.address = address;
    request.baudRateOrPort = baudRateOrPort;
    request.mode = mode;
    request.localAddress = localAddress;
    request.localPort = localPort;
    request.timeoutMs = timeoutMs;
    return openAndReport(handle, request);
}

// Goes straight to the platform layer, so a refusal gives the code without noting a cause.
CYNOR_API int CYNOR_CALL CYNORMapSerialPort(int comNumber, const char* devicePath) noexcept {
    return cynor::platform::mapSerialPort(comNumber, devicePath) ? CYNOR_OK
                                                                 : CYNOR_E_STATUS1_OR_BAD_NAME;
}
}
