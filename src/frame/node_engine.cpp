// The node-addressed request/response engine: purge, build, write, pause, read, gather until the
// CRC matches, then check length, end byte and status.
#include "frame/node_engine.h"

#include <array>
#include <atomic>

#include "common/bytes.h"
#include "cynor.h"
#include "frame/node_frame.h"
#include "frame/reply_gather.h"
#include "frame/reply_status.h"
#include "frame/request_send.h"
#include "frame/whole_reply.h"

namespace cynor::frame {
namespace {

constexpr std::uint32_t kPauseAfterWriteMs = 100;
constexpr std::uint32_t kPauseAfterRestartWriteMs = 200;

constexpr GatherRules kGatherReadWrite{.maxFurtherReads = 5, .delayMs = 100};

// A restart reply is collected in a buffer of its own: the first read takes at most 30 bytes,
// the further reads together at most 30 more.
constexpr std::size_t kRestartFirstReadMax = 30;
constexpr std::size_t kRestartFurtherReadsMax = 30;
constexpr std::uint8_t kRestartCommand = 0x00;

// Shared by every node-addressed frame on every channel; wraps from 255 to 0.
std::atomic<std::uint8_t> nodeSequence{0};

// How one kind of exchange reads its reply.
struct ExchangePlan {
    std::uint32_t pauseAfterWriteMs;
    std::size_t firstReadMax;
    // Further reads together: the capacity less what arrived (0 here), or a fixed allowance.
    std::size_t furtherReadsMax;
    GatherRules gather;
};

struct Exchange {
    int result = CYNOR_OK;
    std::size_t received = 0;
    bool crcMatched = false;
};

// Sends the frame and collects the reply into reply; the CRC is the only check made.
Exchange exchange(channel::Handle handle, const NodeFrameFields& fields,
                  std::span<const std::uint8_t> payload, const ExchangePlan& plan,
                  std::span<std::uint8_t> reply, std::uint32_t timeoutMs) {
    Exchange outcome;
    const std::size_t firstMax = std::min(plan.firstReadMax, reply.size() - 1);
    WholeReplyWatch watch(ReplyFamily::Node);
    channel::ExchangeLine line(handle, watch, firstMax + plan.furtherReadsMax);
    NodeWorkBuffer work{};
    const auto build = [&] {
        NodeFrameFields numbered = fields;
        numbered.sequence = nodeSequence.fetch_add(1);
        return buildNodeFrame(work, numbered, payload);
    };
    outcome.result = purgeAndSend(line, build, plan.pauseAfterWriteMs);
    if (outcome.result != CYNOR_OK) {
        return outcome;
    }

    int count = 0;
    if (const int read = line.read(reply.first(firstMax + 1), count, timeoutMs); read != 0) {
        outcome.result = read;
        return outcome;
    }
    outcome.received = std::min(static_cast<std::size_t>(std::max(count, 0)), firstMax);

    const std::size_t room =
        plan.furtherReadsMax != 0 ? plan.furtherReadsMax : plan.firstReadMax - outcome.received;
    outcome.crcMatched =
        gatherUntilCrcMatches(line, reply, outcome.received, room, plan.gather, timeoutMs);
    return outcome;
}

// Length, end byte and status of a reply whose CRC matched.
int checkReply(std::span<const std::uint8_t> received) {
    if (received.size() < kMinReplyLength) {
        return shortReplyFailure(received.size());
    }
    if (!endsWithEndByte(received)) {
        return missingEndByteFailure(received);
    }
    return resultOfStatus(ByteReader(received).u8(kReplyStatusOffset));
}

int defaultCapacity(NodeFrameType type) {
    return type == NodeFrameType::Polling ? kNodePollingDefaultCapacity : kNodeDefaultCapacity;
}

GatherRules gatherRules(NodeFrameType type) {
    return type == NodeFrameType::Polling ? kGatherPolling : kGatherReadWrite;
}

}  // namespace

int nodeTransaction(channel::Handle handle, std::uint8_t node, NodeFrameType type,
                    std::uint8_t command, std::span<const std::uint8_t> payload,
                    std::span<std::uint8_t> reply, int& replyLength, std::uint32_t timeoutMs) {
    if (payload.size() > static_cast<std::size_t>(kNodeMaxPayload)) {
        return payloadTooLongFailure(payload.size(), kNodeMaxPayload);
    }
    const std::size_t capacity = replyCapacity(replyLength, defaultCapacity(type), reply);
    if (capacity == 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    const auto sent = type == NodeFrameType::Write ? payload : std::span<const std::uint8_t>{};
    const ExchangePlan plan{.pauseAfterWriteMs = kPauseAfterWriteMs,
                            .firstReadMax = capacity,
                            .furtherReadsMax = 0,
                            .gather = gatherRules(type)};
    const NodeFrameFields fields{.node = node, .type = type, .command = command};
    const Exchange outcome = exchange(handle, fields, sent, plan, reply, timeoutMs);
    if (outcome.result != CYNOR_OK) {
        return outcome.result;
    }
    if (!outcome.crcMatched) {
        return closedConnectionCause(handle, crcMismatchFailure(outcome.received, capacity),
                                     outcome.received);
    }
    replyLength = static_cast<int>(outcome.received);
    return checkReply(reply.first(outcome.received));
}

int nodeRestart(channel::Handle handle, std::uint8_t node, std::uint32_t timeoutMs) {
    NodeWorkBuffer reply{};
    const ExchangePlan plan{.pauseAfterWriteMs = kPauseAfterRestartWriteMs,
                            .firstReadMax = kRestartFirstReadMax,
                            .furtherReadsMax = kRestartFurtherReadsMax,
                            .gather = kGatherReadWrite};
    const NodeFrameFields fields{
        .node = node, .type = NodeFrameType::Restart, .command = kRestartCommand};
    const Exchange outcome = exchange(handle, fields, {}, plan, reply, timeoutMs);
    if (outcome.result != CYNOR_OK) {
        return outcome.result;
    }
    if (!outcome.crcMatched) {
        return closedConnectionCause(
            handle,
            crcMismatchFailure(outcome.received, kRestartFirstReadMax + kRestartFurtherReadsMax),
            outcome.received);
    }
    return checkReply(std::span<const std::uint8_t>(reply).first(outcome.received));
}

std::span<const std::uint8_t> nodeReplyData(std::span<const std::uint8_t> reply, int replyLength) {
    const std::uint8_t lengthByte = ByteReader(reply).u8(kNodeReplyLengthOffset);
    return ByteReader(bytesBeforeTrailer(reply, replyLength))
        .slice(kNodeReplyDataOffset, lengthByte == 0 ? 0 : lengthByte - 1u);
}

}  // namespace cynor::frame
