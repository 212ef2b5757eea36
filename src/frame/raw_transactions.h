// The transactions as a host runs them directly, with its own reply buffer: the reply length it
// states goes in and the length the transaction leaves comes back, whatever the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "common/arguments.h"
#include "common/bytes.h"
#include "frame/node_engine.h"

namespace cynor::frame {

// A node-addressed read, write or polling transaction into the host's reply buffer.
int rawNodeTransaction(channel::Handle handle, std::uint8_t node, NodeFrameType type,
                       std::uint8_t command, ConstBytes payload, const ReplyView& reply,
                       std::uint32_t timeoutMs);

// Reply data as a read transaction returns it alone: out holds the most a reply carries; its
// first bytes are cleared before anything is sent.
inline constexpr std::size_t kReplyDataClearedBytes = 4;
using ReplyDataOutput = std::span<std::uint8_t, kNodeReplyDataMax>;

// A read transaction collected with the default capacity in a buffer of its own, then the
// reply's data copied to out. outLength is 0 until the data are copied, then their count.
int readNodeReplyData(channel::Handle handle, std::uint8_t node, std::uint8_t command,
                      ReplyDataOutput out, IntOutput outLength, std::uint32_t timeoutMs);

// The GCU-addressed transactions into the host's reply buffer. errorDetail takes the terminal's
// detail only when it answered with status 1; otherwise it keeps what the host left there.
int rawGcuSet(channel::Handle handle, std::uint8_t command, ConstBytes payload,
              const ReplyView& reply, IntInOut errorDetail, std::uint32_t timeoutMs);
int rawGcuPoll(channel::Handle handle, std::uint8_t command, const ReplyView& reply,
               IntInOut errorDetail, std::uint32_t timeoutMs);
// The dump's reply buffer has a fixed size; its length is only given back.
int rawGcuDump(channel::Handle handle, ConstBytes payload, const ReplyView& reply,
               IntInOut errorDetail, std::uint32_t timeoutMs);

}  // namespace cynor::frame
