// The card list of a node-addressed terminal: adding and deleting cards, reading card memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/arguments.h"
#include "common/bytes.h"
#include "node/node_call.h"

namespace cynor::node {

// Adds a card given by its raw bytes: the first 14 of them, padded with 0xFF. More than 14 are
// the host's to avoid; the payload carries only the first 14.
int addCard(const Target& target, ConstBytes card);
// Deletes a card given by exactly the bytes given, without filler; the engine refuses more than
// a frame holds.
int deleteCard(const Target& target, ConstBytes card);

// Adds or deletes a card given as a digit text packed two digits to a byte (see packDigits):
// digits is the host's text up to its NUL or its count, whichever is shorter.
int addDigitCard(const Target& target, std::string_view digits, std::size_t digitCount);
int deleteDigitCard(const Target& target, std::string_view digits, std::size_t digitCount);

// The host's card memory buffer: a full 320-byte reply less its 16 framing bytes.
inline constexpr std::size_t kCardMemoryOutSize = 304;
using CardMemoryOutput = std::span<std::uint8_t, kCardMemoryOutSize>;

// Reads card memory from address on. outLength takes the transaction's reply length on failure
// (see readAddressed), the bytes copied on success.
int readCardMemory(const Target& target, int address, CardMemoryOutput out, IntOutput outLength);

}  // namespace cynor::node
