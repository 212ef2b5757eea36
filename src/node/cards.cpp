// The card list of a node-addressed terminal: add (4), delete (6) and card memory (15).
#include "common/clock_text.h"
#include "node/addressed_read.h"
#include "node/card_payload.h"
#include "node/node_call.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kAddCardCommand = 4;
constexpr std::uint8_t kDeleteCardCommand = 6;
constexpr AddressedRead kCardMemoryRead{.command = 15, .capacity = 320};
// The host's card memory buffer: a full 320-byte reply less its 16 framing bytes.
constexpr std::size_t kCardMemoryOutSize = 304;

// A negative count names no card and is refused with 1009 before anything is sent. Counts above
// 14 are the host's to avoid: the payload carries the first 14 card bytes or digits, as it always
// has.
int sendRawCard(int handle, int node, std::uint8_t command, const unsigned char* card,
                int cardLength, unsigned int timeoutMs) {
    ConstBytes bytes;
    if (const int refused = viewInput(card, cardLength, bytes); refused != CYNOR_OK) {
        return refused;
    }
    return writeShortCommand(makeTarget(handle, node, timeoutMs), command, rawCardPayload(bytes));
}

int sendDigitCard(int handle, int node, std::uint8_t command, const char* digits, int digitCount,
                  unsigned int timeoutMs) {
    if (digitCount < 0) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    if (digits == nullptr && digitCount > 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const auto count = static_cast<std::size_t>(digitCount);
    return writeShortCommand(makeTarget(handle, node, timeoutMs), command,
                             packDigits(leadingText(digits, count), count));
}

}  // namespace
}  // namespace cynor::node

using cynor::node::makeTarget;

extern "C" {

CYNOR_API int CYNOR_CALL qelAddCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) noexcept {
    return cynor::node::sendRawCard(handle, node, cynor::node::kAddCardCommand, card, cardLength,
                                    timeoutMs);
}

CYNOR_API int CYNOR_CALL qelDelCard(int handle, int node, const unsigned char* card, int cardLength,
                                    unsigned int timeoutMs) noexcept {
    // Exactly the bytes given, without filler; the engine refuses more than a frame holds.
    cynor::ConstBytes bytes;
    if (const int refused = cynor::viewInput(card, cardLength, bytes); refused != CYNOR_OK) {
        return refused;
    }
    return cynor::node::writeShortCommand(makeTarget(handle, node, timeoutMs),
                                          cynor::node::kDeleteCardCommand, bytes);
}

CYNOR_API int CYNOR_CALL qelAddZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) noexcept {
    return cynor::node::sendDigitCard(handle, node, cynor::node::kAddCardCommand, digits,
                                      digitCount, timeoutMs);
}

CYNOR_API int CYNOR_CALL qelDelZCard(int handle, int node, const char* digits, int digitCount,
                                     unsigned int timeoutMs) noexcept {
    return cynor::node::sendDigitCard(handle, node, cynor::node::kDeleteCardCommand, digits,
                                      digitCount, timeoutMs);
}

CYNOR_API int CYNOR_CALL qelGetCardData(int handle, int node, unsigned char* out, int* outLength,
                                        int address, int /*reserved*/, unsigned int timeoutMs) noexcept {
    if (out == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    int length = 0;
    const int result = cynor::node::readAddressed(
        makeTarget(handle, node, timeoutMs), cynor::node::kCardMemoryRead, address,
        cynor::Bytes(out, cynor::node::kCardMemoryOutSize), length);
    cynor::IntOutput(outLength).set(length);
    return result;
}

}  // extern "C"
