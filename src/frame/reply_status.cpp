// Reply checks shared by the node-addressed and GCU-addressed engines.
#include "frame/reply_status.h"

#include <algorithm>

#include "channel/channel.h"
#include "common/last_error.h"
#include "cynor.h"

namespace cynor::frame {

namespace {

int statusTable(std::uint8_t status) {
    switch (status) {
        case 1:
            return CYNOR_E_STATUS1_OR_BAD_NAME;
        // Status 2 shares its code with a CRC mismatch, so only the noted cause tells the two
        // apart.
        case 2:
            return CYNOR_E_CRC_OR_STATUS2;
        case 3:
            return CYNOR_E_STATUS3;
        case 4:
            return CYNOR_E_STATUS4;
        default:
            return CYNOR_OK;
    }
}

}  // namespace

int resultOfStatus(std::uint8_t status) {
    const int result = statusTable(status);
    // Success notes no cause, so a text is formatted only for status 1 to 4.
    if (result != CYNOR_OK) {
        noteCause(result, "the terminal answered status %u", static_cast<unsigned>(status));
    }
    return result;
}

int shortReplyFailure(std::size_t received) {
    noteCause(CYNOR_E_SHORT_REPLY, "the reply of %u bytes is shorter than %u bytes",
              static_cast<unsigned>(received), static_cast<unsigned>(kMinReplyLength));
    return CYNOR_E_SHORT_REPLY;
}

int missingEndByteFailure(std::span<const std::uint8_t> received) {
    // Handled apart because back() on an empty span is undefined.
    if (received.empty()) {
        noteCause(CYNOR_E_NO_END_BYTE, "no reply byte arrived");
    } else {
        noteCause(CYNOR_E_NO_END_BYTE,
                  "the reply of %u bytes ends in 0x%02X, not the end byte 0x%02X",
                  static_cast<unsigned>(received.size()), static_cast<unsigned>(received.back()),
                  static_cast<unsigned>(kFrameEndByte));
    }
    return CYNOR_E_NO_END_BYTE;
}

int crcMismatchFailure(std::size_t received, std::size_t capacity) {
    // A full buffer suggests a cut reply, so the text names the capacity: with a capacity of 40,
    // 40 bytes received take this branch and 39 take the other. The result code is the same for
    // both.
    if (received >= capacity) {
        noteCause(CYNOR_E_CRC_OR_STATUS2,
                  "the reply's CRC did not match within the capacity of %u bytes (the reply may "
                  "be longer than the buffer)",
                  static_cast<unsigned>(capacity));
    } else {
        noteCause(CYNOR_E_CRC_OR_STATUS2, "the reply's CRC never matched (%u bytes received)",
                  static_cast<unsigned>(received));
    }
    return CYNOR_E_CRC_OR_STATUS2;
}

int payloadTooLongFailure(std::size_t size, std::size_t limit) {
    noteCause(CYNOR_E_PAYLOAD_TOO_LONG,
              "a payload of %u bytes is longer than the %u its frame carries",
              static_cast<unsigned>(size), static_cast<unsigned>(limit));
    return CYNOR_E_PAYLOAD_TOO_LONG;
}

int closedConnectionCause(int handle, int result, std::size_t received) {
    if (result != CYNOR_OK && channel::sawEndOfFile(handle)) {
        noteCause(result, "%s after %u reply bytes", channel::kTerminalClosedText,
                  static_cast<unsigned>(received));
    }
    return result;
}

bool endsWithEndByte(std::span<const std::uint8_t> received) {
    return !received.empty() && received.back() == kFrameEndByte;
}

std::span<const std::uint8_t> bytesBeforeTrailer(std::span<const std::uint8_t> reply,
                                                 int replyLength) {
    // A negative length becomes 0 before the cast, since as an unsigned value it would turn huge
    // and select the whole buffer.
    const std::size_t received =
        std::min(static_cast<std::size_t>(std::max(replyLength, 0)), reply.size());
    // The size test keeps the unsigned subtraction from wrapping. With a two-byte CRC and the end
    // byte, 20 bytes received leave 17, and 2 bytes leave an empty span.
    return reply.first(received >= kFrameTrailerSize ? received - kFrameTrailerSize : 0);
}

std::size_t replyCapacity(int stated, int defaultCapacity, std::span<const std::uint8_t> reply) {
    const int wanted = stated < 1 ? defaultCapacity : stated;
    // An empty buffer is tested first because 0 - 1 would wrap to a huge room.
    const std::size_t room = reply.empty() ? 0 : reply.size() - 1;
    // For a 280-byte buffer the room is 279, so a stated 40 stays 40 and a stated 500 becomes 279.
    return std::min(static_cast<std::size_t>(wanted), room);
}

}  // namespace cynor::frame
