// What every node-addressed command shares: the terminal a call talks to, the host's optional
// int outputs, and write and read transactions into a command's own reply buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "common/arguments.h"
#include "common/bytes.h"
#include "cynor.h"
#include "frame/node_engine.h"
#include "frame/node_frame.h"

namespace cynor::node {

// The channel, the terminal's node number and the per-read time-out of one call.
struct Target {
    channel::Handle handle = 0;
    std::uint8_t node = 0;
    std::uint32_t timeoutMs = 0;
};

inline Target makeTarget(int handle, int node, unsigned int timeoutMs) {
    return Target{handle, lowByte(node), timeoutMs};
}

// A command's own zero-filled reply buffer; its capacity stays below its size, since a channel
// read may store a NUL after the bytes received.
template <std::size_t Size>
using ReplyBuffer = std::array<std::uint8_t, Size>;
// Its size for every command whose reply fits one work buffer.
inline constexpr std::size_t kCommandReplyBufferSize = frame::kNodeWorkBufferSize;

// The reply capacity of commands whose reply carries nothing but its status.
inline constexpr int kShortReplyCapacity = 30;

inline int writeCommand(const Target& target, std::uint8_t command, ConstBytes payload, Bytes reply,
                        int& replyLength) {
    return frame::nodeTransaction(target.handle, target.node, frame::NodeFrameType::Write, command,
                                  payload, reply, replyLength, target.timeoutMs);
}

// A write frame whose reply is only validated: collected with the short capacity in the
// command's own buffer, then dropped.
inline int writeShortCommand(const Target& target, std::uint8_t command, ConstBytes payload = {}) {
    ReplyBuffer<kCommandReplyBufferSize> reply{};
    int replyLength = kShortReplyCapacity;
    return writeCommand(target, command, payload, reply, replyLength);
}

inline int readCommand(const Target& target, std::uint8_t command, Bytes reply, int& replyLength) {
    return frame::nodeTransaction(target.handle, target.node, frame::NodeFrameType::Read, command,
                                  {}, reply, replyLength, target.timeoutMs);
}

inline int pollCommand(const Target& target, std::uint8_t command, Bytes reply, int& replyLength) {
    return frame::nodeTransaction(target.handle, target.node, frame::NodeFrameType::Polling,
                                  command, {}, reply, replyLength, target.timeoutMs);
}

}  // namespace cynor::node
