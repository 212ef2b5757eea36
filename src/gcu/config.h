// Terminal configuration commands: the parameter and information blocks, initialisation,
// EEPROM, the card-reader setting and the remote door opening.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/arguments.h"
#include "common/bytes.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

// The parameter block: the first 10 data bytes of the reply to command 1. Byte 2 is the length
// of the name field in each record of the terminal's stored event log.
inline constexpr std::size_t kParameterBlockSize = 10;
inline constexpr std::size_t kParameterNameLengthOffset = 2;
// The information block: the first 16 data bytes of the reply to command 4.
inline constexpr std::size_t kTerminalInfoSize = 16;

using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;
using ParameterBlockOutput = std::span<std::uint8_t, kParameterBlockSize>;
using TerminalInfoOutput = std::span<std::uint8_t, kTerminalInfoSize>;

// Reading commands write their outputs only when the result is 0; dataCount is reply byte 9.
int readParameter(const Call& call, ParameterBlockOutput block, IntOutput dataCount);
int writeParameter(const Call& call, ConstBytes data);
int initialise(const Call& call, std::uint8_t value);
int getInfo(const Call& call, TerminalInfoOutput info, IntOutput dataCount);
int setEeprom(const Call& call, ConstBytes data);
int readEeprom(const Call& call, ConstBytes request, ShortDataOutput out, IntOutput outLength);
int setCardReader(const Call& call, ConstBytes data);
int remoteOpen(const Call& call);

}  // namespace cynor::gcu
