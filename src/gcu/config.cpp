// Parameter and information blocks, initialisation, EEPROM, the card-reader setting and the
// remote door opening (commands 1-4, 13, 14, 30 and 37 sub-code 0).
#include "gcu/config.h"

#include <algorithm>

#include "cynor.h"
#include "common/arguments.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kReadParameterCommand = 1;
constexpr std::uint8_t kWriteParameterCommand = 2;
constexpr std::uint8_t kInitialCommand = 3;
constexpr std::uint8_t kGetInfoCommand = 4;
constexpr std::uint8_t kSetEepromCommand = 13;
constexpr std::uint8_t kReadEepromCommand = 14;
constexpr std::uint8_t kSetCardReaderCommand = 30;
constexpr std::uint8_t kDoorAndSramCommand = 37;
constexpr std::uint8_t kRemoteOpenSubCode = 0;

// Runs a command without payload and copies the block that follows reply byte 9, whatever
// count byte 9 gives (missing bytes read as 0 from the zeroed buffer).
template <std::size_t Size>
int readBlock(const Call& call, std::uint8_t command, std::array<std::uint8_t, Size>& block,
              int& dataCount) {
    ShortReplyBuffer reply{};
    int replyLength = 0;
    const int result = runSet(call, command, {}, reply, kReplyCapacity, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    const ByteReader reader(reply);
    copyBounded(block, reader.slice(kReplyDataOffset, Size));
    dataCount = reader.u8(kReplyCountOffset);
    return CYNOR_OK;
}

}  // namespace

int readParameter(const Call& call, ParameterBlock& block, int& dataCount) {
    return readBlock(call, kReadParameterCommand, block, dataCount);
}

int writeParameter(const Call& call, ConstBytes data) {
    return runSet(call, kWriteParameterCommand, data);
}

int initialise(const Call& call, std::uint8_t value) {
    const std::array<std::uint8_t, 1> payload{value};
    return runSet(call, kInitialCommand, payload);
}

int getInfo(const Call& call, TerminalInfo& info, int& dataCount) {
    return readBlock(call, kGetInfoCommand, info, dataCount);
}

int setEeprom(const Call& call, ConstBytes data) { return runSet(call, kSetEepromCommand, data); }

int readEeprom(const Call& call, ConstBytes request, ShortDataOutput out, int& outLength) {
    return runSetForShortData(call, kReadEepromCommand, request, out, outLength);
}

int setCardReader(const Call& call, ConstBytes data) {
    return runSet(call, kSetCardReaderCommand, data);
}

int remoteOpen(const Call& call) {
    const std::array<std::uint8_t, 1> payload{kRemoteOpenSubCode};
    return runSet(call, kDoorAndSramCommand, payload);
}

}  // namespace cynor::gcu

namespace {

using cynor::ConstBytes;
using cynor::gcu::Call;
using cynor::IntOutput;

Call callOf(int handle, int* errorDetail, unsigned int timeoutMs) {
    return Call{handle, IntOutput(errorDetail), timeoutMs};
}

// Commands that send the host's bytes as they are.
template <int (*Command)(const Call&, ConstBytes)>
int sendBytes(int handle, const unsigned char* data, int dataLength, int* errorDetail,
              unsigned int timeoutMs) {
    ConstBytes bytes;
    if (const int refused = cynor::viewInput(data, dataLength, bytes); refused != 0) {
        return refused;
    }
    return Command(callOf(handle, errorDetail, timeoutMs), bytes);
}

// Commands that fill a fixed-size block and report byte 9.
template <std::size_t Size>
int readInto(int handle, unsigned char* target, int* dataCount, int* errorDetail,
             unsigned int timeoutMs,
             int (*command)(const Call&, std::array<std::uint8_t, Size>&, int&)) {
    std::span<unsigned char> out;
    if (const int refused = cynor::viewOutput(target, Size, out); refused != 0) {
        return refused;
    }
    std::array<std::uint8_t, Size> block{};
    int count = 0;
    const int result = command(callOf(handle, errorDetail, timeoutMs), block, count);
    if (result == CYNOR_OK) {
        std::copy(block.begin(), block.end(), out.begin());
        IntOutput(dataCount).set(count);
    }
    return result;
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412ReadParameter(int handle, unsigned char* parameterBlock,
                                               int* dataCount, int* errorDetail,
                                               unsigned int timeoutMs) noexcept {
    return readInto<cynor::gcu::kParameterBlockSize>(handle, parameterBlock, dataCount, errorDetail,
                                                     timeoutMs, &cynor::gcu::readParameter);
}

CYNOR_API int CYNOR_CALL vqQEL412WriteParameter(int handle, const unsigned char* data,
                                                int dataLength, int* errorDetail,
                                                unsigned int timeoutMs) noexcept {
    return sendBytes<&cynor::gcu::writeParameter>(handle, data, dataLength, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412Initial(int handle, int value, int* errorDetail,
                                         unsigned int timeoutMs) noexcept {
    return cynor::gcu::initialise(callOf(handle, errorDetail, timeoutMs),
                                  static_cast<std::uint8_t>(value & 0xFF));
}

CYNOR_API int CYNOR_CALL vqQEL412GetInfo(int handle, unsigned char* info, int* dataCount,
                                         int* errorDetail, unsigned int timeoutMs) noexcept {
    return readInto<cynor::gcu::kTerminalInfoSize>(handle, info, dataCount, errorDetail, timeoutMs,
                                                   &cynor::gcu::getInfo);
}

CYNOR_API int CYNOR_CALL vqQEL412SetEEPROM(int handle, const unsigned char* data, int dataLength,
                                           int* errorDetail, unsigned int timeoutMs) noexcept {
    return sendBytes<&cynor::gcu::setEeprom>(handle, data, dataLength, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412ReadEEPROM(int handle, const unsigned char* request,
                                            int requestLength, unsigned char* out, int* outLength,
                                            int* errorDetail, unsigned int timeoutMs) noexcept {
    ConstBytes requestBytes;
    if (const int refused = cynor::viewInput(request, requestLength, requestBytes);
        refused != 0) {
        return refused;
    }
    std::span<unsigned char> outBytes;
    if (const int refused = cynor::viewOutput(out, cynor::gcu::kShortDataOutputSize, outBytes);
        refused != 0) {
        return refused;
    }
    int count = 0;
    const int result =
        cynor::gcu::readEeprom(callOf(handle, errorDetail, timeoutMs), requestBytes,
                               outBytes.first<cynor::gcu::kShortDataOutputSize>(), count);
    if (result == CYNOR_OK) {
        IntOutput(outLength).set(count);
    }
    return result;
}

CYNOR_API int CYNOR_CALL vqQEL412SetMifareReader(int handle, const unsigned char* data,
                                                 int dataLength, int* errorDetail,
                                                 unsigned int timeoutMs) noexcept {
    return sendBytes<&cynor::gcu::setCardReader>(handle, data, dataLength, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412RemoteOpen(int handle, int /*reserved*/, int* errorDetail,
                                            unsigned int timeoutMs) noexcept {
    return cynor::gcu::remoteOpen(callOf(handle, errorDetail, timeoutMs));
}

}  // extern "C"
