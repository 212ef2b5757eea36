/*
 * Runs node-addressed and GCU-addressed transactions for a host and carries their in-out values
 * across. The engines work on plain int references while the host hands over wrapper objects, so
 * the raw calls copy the values into locals, run the engine and store them back. Reply bytes go
 * straight into the host's buffer, except in the read that returns data alone, which collects the
 * frame in a local buffer and copies out just the data. Result codes pass through unchanged.
 */
#include "frame/raw_transactions.h"

#include <algorithm>

#include "cynor.h"
#include "frame/gcu_engine.h"
#include "frame/node_frame.h"

namespace cynor::frame {
namespace {

// Runs exchange(length, detail) with the host's values and gives back what it leaves: the
// length always, the detail only for status 1.
template <typename Exchange>
int withHostOutputs(const ReplyView& reply, IntInOut errorDetail, Exchange exchange) {
    int length = reply.length.value();
    int detail = errorDetail.value();
    const int result = exchange(length, detail);
    reply.length.set(length);
    if (result == CYNOR_E_STATUS1_OR_BAD_NAME) {
        errorDetail.set(detail);
    }
    return result;
}

}  // namespace

int rawNodeTransaction(channel::Handle handle, std::uint8_t node, NodeFrameType type,
                       std::uint8_t command, ConstBytes payload, const ReplyView& reply,
                       std::uint32_t timeoutMs) {
    int length = reply.length.value();
    const int result =
        nodeTransaction(handle, node, type, command, payload, reply.buffer, length, timeoutMs);
    reply.length.set(length);
    return result;
}

int readNodeReplyData(channel::Handle handle, std::uint8_t node, std::uint8_t command,
                      ReplyDataOutput out, IntOutput outLength, std::uint32_t timeoutMs) {
    // Only these bytes are cleared, so after a failure the rest of out still holds the caller's
    // old content, and the outLength of 0 marks that there are no data.
    std::fill_n(out.begin(), kReplyDataClearedBytes, std::uint8_t{0});
    outLength.set(0);
    NodeWorkBuffer reply{};
    // Goes in as the capacity and comes back as the reply's length, which the copy below needs to
    // find the data.
    int replyLength = kNodeDefaultCapacity;
    const int result = nodeTransaction(handle, node, NodeFrameType::Read, command, {}, reply,
                                       replyLength, timeoutMs);
    if (result != CYNOR_OK) {
        return result;
    }
    outLength.set(static_cast<int>(copyBounded(out, nodeReplyData(reply, replyLength))));
    return CYNOR_OK;
}

int rawGcuSet(channel::Handle handle, std::uint8_t command, ConstBytes payload,
              const ReplyView& reply, IntInOut errorDetail, std::uint32_t timeoutMs) {
    return withHostOutputs(reply, errorDetail, [&](int& length, int& detail) {
        return gcuSet(handle, command, payload, reply.buffer, length, detail, timeoutMs);
    });
}

int rawGcuPoll(channel::Handle handle, std::uint8_t command, const ReplyView& reply,
               IntInOut errorDetail, std::uint32_t timeoutMs) {
    return withHostOutputs(reply, errorDetail, [&](int& length, int& detail) {
        return gcuPoll(handle, command, reply.buffer, length, detail, timeoutMs);
    });
}

int rawGcuDump(channel::Handle handle, ConstBytes payload, const ReplyView& reply,
               IntInOut errorDetail, std::uint32_t timeoutMs) {
    return withHostOutputs(reply, errorDetail, [&](int& length, int& detail) {
        return gcuDump(handle, payload, reply.buffer, length, detail, timeoutMs);
    });
}

}  // namespace cynor::frame
