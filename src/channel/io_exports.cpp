// The raw channel exports for hosts that speak to terminals themselves.
#include <cstdint>

#include "channel/channel.h"
#include "common/arguments.h"
#include "common/bytes.h"
#include "cynor.h"

namespace {

constexpr int kRawReadDefault = 65530;
constexpr int kQelReadDefault = 276;
constexpr unsigned int kShortestTimeoutMs = 10;

// The maximum to read: the host's value, or the default when it is 0 or less (or not given).
int maximumToRead(const int* length, int defaultMaximum) {
    return (length == nullptr || *length <= 0) ? defaultMaximum : *length;
}

// Reads into a buffer of maximum + 1 bytes (the NUL follows the data). The count goes back
// through length only on success; a read that moved no byte is 1003.
int readRaw(int handle, unsigned char* buffer, int maximum, int* length, unsigned int timeoutMs) {
    if (buffer == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const std::span<std::uint8_t> target =
        cynor::callerSpan(buffer, static_cast<long long>(maximum) + 1);
    int count = 0;
    const int result = cynor::channel::channelRead(
        handle, target, count, timeoutMs < kShortestTimeoutMs ? kShortestTimeoutMs : timeoutMs);
    if (result != CYNOR_OK) {
        return result;
    }
    if (length != nullptr) {
        *length = count;
    }
    return count == 0 ? CYNOR_E_SHORT_REPLY : CYNOR_OK;
}

// The count goes back through written only on success; a write that moved no byte is 1003.
int writeRaw(int handle, const unsigned char* buffer, int length, int* written) {
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(buffer, length, bytes); refused != CYNOR_OK) {
        return refused;
    }
    int count = 0;
    const int result = cynor::channel::channelWrite(handle, bytes, count);
    if (result != CYNOR_OK) {
        return result;
    }
    if (written != nullptr) {
        *written = count;
    }
    return count == 0 ? CYNOR_E_SHORT_REPLY : CYNOR_OK;
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL CYNORReadData(int handle, unsigned char* buffer, int* length,
                                       unsigned int timeoutMs) noexcept {
    return readRaw(handle, buffer, maximumToRead(length, kRawReadDefault), length, timeoutMs);
}

// Leaves 0 behind length after any failure.
CYNOR_API int CYNOR_CALL qelReadData(int handle, unsigned char* buffer, int* length,
                                     unsigned int timeoutMs) noexcept {
    const int maximum = maximumToRead(length, kQelReadDefault);
    if (length != nullptr) {
        *length = 0;
    }
    return readRaw(handle, buffer, maximum, length, timeoutMs);
}

CYNOR_API int CYNOR_CALL CYNORWriteData(int handle, const unsigned char* buffer, int length,
                                        int* written, int /*reserved*/) noexcept {
    return writeRaw(handle, buffer, length, written);
}
CYNOR_API int CYNOR_CALL qelWriteData(int handle, const unsigned char* buffer, int length,
                                      int* written, int /*reserved*/) noexcept {
    return writeRaw(handle, buffer, length, written);
}

CYNOR_API int CYNOR_CALL CYNORClearBuffer(int handle) noexcept {
    return cynor::channel::channelPurge(handle);
}
CYNOR_API int CYNOR_CALL qelClearBuffer(int handle) noexcept { return cynor::channel::channelPurge(handle); }
}
