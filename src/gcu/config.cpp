// Parameter and information blocks, initialisation, EEPROM, the card-reader setting and the
// remote door opening (commands 1-4, 13, 14, 30 and 37 sub-code 0).
#include "gcu/config.h"

#include <algorithm>

#include "cynor.h"
#include "gcu/door_and_sram.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kReadParameterCommand = 1;
constexpr std::uint8_t kWriteParameterCommand = 2;
constexpr std::uint8_t kInitialCommand = 3;
constexpr std::uint8_t kGetInfoCommand = 4;
constexpr std::uint8_t kSetEepromCommand = 13;
constexpr std::uint8_t kReadEepromCommand = 14;
constexpr std::uint8_t kSetCardReaderCommand = 30;

// Runs a command without payload and copies the block that follows reply byte 9, whatever
// count byte 9 gives, as far as the reply's data reach (the rest of the block takes 0); the
// count is byte 9, cut at the data the reply carries.
template <std::size_t Size>
int readBlock(const Call& call, std::uint8_t command, std::span<std::uint8_t, Size> out,
              IntOutput dataCount) {
    ShortReplyBuffer reply{};
    int replyLength = 0;
    const int result = runSetForData(call, command, {}, reply, kReplyCapacity, replyLength);
    if (result != CYNOR_OK) {
        return result;
    }
    std::array<std::uint8_t, Size> block{};
    copyReplyData(reply, replyLength, kReplyDataOffset, block);
    std::ranges::copy(block, out.begin());
    dataCount.set(shortReplyCount(reply, replyLength));
    return CYNOR_OK;
}

}  // namespace

int readParameter(const Call& call, ParameterBlockOutput block, IntOutput dataCount) {
    return readBlock(call, kReadParameterCommand, block, dataCount);
}

int writeParameter(const Call& call, ConstBytes data) {
    return runSet(call, kWriteParameterCommand, data);
}

int initialise(const Call& call, std::uint8_t value) {
    const std::array<std::uint8_t, 1> payload{value};
    return runSet(call, kInitialCommand, payload);
}

int getInfo(const Call& call, TerminalInfoOutput info, IntOutput dataCount) {
    return readBlock(call, kGetInfoCommand, info, dataCount);
}

int setEeprom(const Call& call, ConstBytes data) { return runSet(call, kSetEepromCommand, data); }

int readEeprom(const Call& call, ConstBytes request, ShortDataOutput out, IntOutput outLength) {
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
