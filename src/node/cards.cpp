// The card list of a node-addressed terminal: add (4), delete (6) and card memory (15).
#include "node/cards.h"

#include "node/addressed_read.h"
#include "node/card_payload.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kAddCardCommand = 4;
constexpr std::uint8_t kDeleteCardCommand = 6;
// A full reply: the host's buffer and the reply's framing.
constexpr AddressedRead kCardMemoryRead{
    .command = 15, .capacity = static_cast<int>(kCardMemoryOutSize + kStoreReplyOverhead)};

}  // namespace

int addCard(const Target& target, ConstBytes card) {
    return writeShortCommand(target, kAddCardCommand, rawCardPayload(card));
}

int deleteCard(const Target& target, ConstBytes card) {
    return writeShortCommand(target, kDeleteCardCommand, card);
}

int addDigitCard(const Target& target, std::string_view digits, std::size_t digitCount) {
    return writeShortCommand(target, kAddCardCommand, packDigits(digits, digitCount));
}

int deleteDigitCard(const Target& target, std::string_view digits, std::size_t digitCount) {
    return writeShortCommand(target, kDeleteCardCommand, packDigits(digits, digitCount));
}

int readCardMemory(const Target& target, int address, CardMemoryOutput out, IntOutput outLength) {
    return readAddressed(target, kCardMemoryRead, address, out, outLength);
}

}  // namespace cynor::node
