// The GCU-addressed request/response engine. Set and dump read once, read once more when the
// reply does not yet end in the end byte, and do not check the CRC; polling gathers until the
// CRC matches.
#include "frame/gcu_engine.h"

#include <algorithm>
#include <atomic>

#include "channel/options.h"
#include "common/bytes.h"
#include "common/last_error.h"
#include "cynor.h"
#include "frame/gcu_frame.h"
#include "frame/reply_gather.h"
#include "frame/reply_status.h"
#include "frame/request_send.h"
#include "frame/whole_reply.h"

namespace cynor::frame {
namespace {

constexpr std::uint32_t kPauseAfterWriteMs = 200;
constexpr std::uint32_t kPauseBeforeFollowUpMs = 300;

// Process-wide: the unit address of every frame and the sequence shared by the three
// transactions (separate from the node-addressed one).
std::atomic<std::int32_t> unitAddress{1};
std::atomic<std::uint8_t> gcuSequence{0};

enum class Kind { Set, Dump, Polling };

// The channel's own unit address when it has one, else the process-wide one.
std::uint16_t unitAddressOf(channel::Handle handle) {
    const std::int32_t own = channel::optionsOf(handle).unitAddress;
    const std::int32_t address = own == channel::kProcessWideUnitAddress ? unitAddress.load() : own;
    return static_cast<std::uint16_t>(address & 0xFFFF);
}

GcuFrameFields nextFrameFields(channel::Handle handle, std::uint8_t command) {
    return {
        .sequence = gcuSequence.fetch_add(1), .unit = unitAddressOf(handle), .command = command};
}

std::span<const std::uint8_t> buildFrame(channel::Handle handle, GcuFrameBuffer& buffer, Kind kind,
                                         std::uint8_t command,
                                         std::span<const std::uint8_t> payload) {
    const GcuFrameFields fields = nextFrameFields(handle, command);
    switch (kind) {
        case Kind::Set:
            return buildGcuSetFrame(buffer, fields, payload);
        case Kind::Dump:
            return buildGcuDumpFrame(buffer, fields, payload);
        case Kind::Polling:
            break;
    }
    return buildGcuPollingFrame(buffer, fields);
}

// The frame is built in a buffer of this call's, on the stack unless the payload is long.
int sendRequest(channel::ExchangeLine& line, channel::Handle handle, Kind kind,
                std::uint8_t command, std::span<const std::uint8_t> payload) {
    GcuFrameBuffer buffer;
    return purgeAndSend(
        line, [&] { return buildFrame(handle, buffer, kind, command, payload); },
        kPauseAfterWriteMs);
}

// One read of at most maxBytes into reply right after the received bytes.
int readMore(channel::ExchangeLine& line, std::span<std::uint8_t> reply, std::size_t received,
             std::size_t maxBytes, std::uint32_t timeout, std::size_t& count) {
    const std::size_t bufferRoom = reply.size() - std::min(received, reply.size());
    maxBytes = std::min(maxBytes, bufferRoom == 0 ? 0 : bufferRoom - 1);
    int got = 0;
    const int result = line.read(reply.subspan(received, maxBytes + 1), got, timeout);
    count = result == CYNOR_OK ? std::min(static_cast<std::size_t>(std::max(got, 0)), maxBytes) : 0;
    return result;
}

// Status table; status 1 also reports the detail in reply bytes 10-11.
int statusResult(std::span<const std::uint8_t> received, int& errorDetail) {
    const ByteReader reader(received);
    const std::uint8_t status = reader.u8(kReplyStatusOffset);
    const int result = resultOfStatus(status);
    if (status == kStatusDetailed) {
        errorDetail = reader.le16(kErrorDetailOffset);
        noteCause(result, "the terminal answered status 1 with error detail 0x%04X",
                  static_cast<unsigned>(errorDetail));
    }
    return result;
}

int checkLengthEndAndStatus(channel::Handle handle, std::span<const std::uint8_t> received,
                            int& errorDetail) {
    if (received.size() < kMinReplyLength) {
        return closedConnectionCause(handle, shortReplyFailure(received.size()), received.size());
    }
    if (!endsWithEndByte(received)) {
        return closedConnectionCause(handle, missingEndByteFailure(received), received.size());
    }
    return statusResult(received, errorDetail);
}

// Set and dump: first read of at most firstMax bytes, a follow-up read of at most followUpMax
// when the reply does not end in the end byte yet, then length, end byte and status.
int setOrDumpExchange(channel::Handle handle, Kind kind, std::uint8_t command,
                      std::span<const std::uint8_t> payload, std::span<std::uint8_t> reply,
                      std::size_t firstMax, std::size_t followUpLimit, int& replyLength,
                      int& errorDetail, std::uint32_t timeoutMs) {
    if (firstMax == 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    WholeReplyWatch watch(ReplyFamily::Gcu);
    channel::ExchangeLine line(handle, watch,
                               kind == Kind::Set ? firstMax : firstMax + followUpLimit);
    if (const int sent = sendRequest(line, handle, kind, command, payload); sent != CYNOR_OK) {
        return sent;
    }
    std::size_t received = 0;
    if (const int read = readMore(line, reply, 0, firstMax, timeoutMs, received);
        read != CYNOR_OK) {
        return read;
    }
    replyLength = static_cast<int>(received);

    if (!endsWithEndByte(reply.first(received))) {
        line.pause(kPauseBeforeFollowUpMs);
        const std::size_t followUpMax = kind == Kind::Set ? firstMax - received : followUpLimit;
        if (followUpMax > 0) {
            std::size_t more = 0;
            if (const int read = readMore(line, reply, received, followUpMax, timeoutMs, more);
                read != CYNOR_OK) {
                return read;
            }
            received += more;
            replyLength = static_cast<int>(received);
        }
    }
    return checkLengthEndAndStatus(handle, reply.first(received), errorDetail);
}

}  // namespace

void setGcuId(std::int32_t id) { unitAddress.store(id); }

// The 16-bit length field is the tighter of the two payload limits.
static_assert(kGcuSetMaxPayload < static_cast<std::size_t>(kGcuMaxPayload) &&
              kGcuDumpMaxPayload < static_cast<std::size_t>(kGcuMaxPayload));

int gcuSet(channel::Handle handle, std::uint8_t command, std::span<const std::uint8_t> payload,
           std::span<std::uint8_t> reply, int& replyLength, int& errorDetail,
           std::uint32_t timeoutMs) {
    if (payload.size() > kGcuSetMaxPayload) {
        return payloadTooLongFailure(payload.size(), kGcuSetMaxPayload);
    }
    const std::size_t capacity = replyCapacity(replyLength, kGcuDefaultCapacity, reply);
    return setOrDumpExchange(handle, Kind::Set, command, payload, reply, capacity, 0, replyLength,
                             errorDetail, timeoutMs);
}

int gcuDump(channel::Handle handle, std::span<const std::uint8_t> payload,
            std::span<std::uint8_t> reply, int& replyLength, int& errorDetail,
            std::uint32_t timeoutMs) {
    if (payload.size() > kGcuDumpMaxPayload) {
        return payloadTooLongFailure(payload.size(), kGcuDumpMaxPayload);
    }
    const std::size_t firstMax = replyCapacity(kGcuDumpReadSize, kGcuDumpReadSize, reply);
    return setOrDumpExchange(handle, Kind::Dump, 0, payload, reply, firstMax, kGcuDumpReadSize,
                             replyLength, errorDetail, timeoutMs);
}

int gcuPoll(channel::Handle handle, std::uint8_t command, std::span<std::uint8_t> reply,
            int& replyLength, int& errorDetail, std::uint32_t timeoutMs) {
    const std::size_t capacity = replyCapacity(replyLength, kGcuDefaultCapacity, reply);
    if (capacity == 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    WholeReplyWatch watch(ReplyFamily::Gcu);
    channel::ExchangeLine line(handle, watch, capacity);
    if (const int sent = sendRequest(line, handle, Kind::Polling, command, {}); sent != CYNOR_OK) {
        return sent;
    }
    std::size_t received = 0;
    if (const int read = readMore(line, reply, 0, capacity, timeoutMs, received);
        read != CYNOR_OK) {
        return read;
    }
    if (!gatherUntilCrcMatches(line, reply, received, capacity - received, kGatherPolling,
                               timeoutMs)) {
        return closedConnectionCause(handle, crcMismatchFailure(received, capacity), received);
    }
    replyLength = static_cast<int>(received);
    const auto got = std::span<const std::uint8_t>(reply).first(received);
    if (ByteReader(got).u8(kReplyStatusOffset) == 0) {
        return CYNOR_OK;
    }
    return checkLengthEndAndStatus(handle, got, errorDetail);
}

}  // namespace cynor::frame
