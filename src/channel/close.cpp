// Closing a channel.
#include "channel/registry.h"
#include "common/last_error.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

constexpr std::uint32_t kClosePauseMs = 100;

// The slot is freed even when closing the port failed.
int closeSerialChannel(const ChannelRef& channel) {
    const int result = platform::closeSerial(channel.port) ? CYNOR_OK : CYNOR_E_IO_FAILED;
    if (result != CYNOR_OK) {
        noteCause(result, "closing the serial port failed; its slot is free again");
    }
    releaseChannelSlot(ChannelKind::Serial, channel.slot);
    return result;
}

// A socket that cannot be closed keeps its slot.
int closeTcpChannel(const ChannelRef& channel) {
    platform::shutdownSocket(channel.port);
    if (!platform::closeSocket(channel.port)) {
        noteCause(CYNOR_E_IO_FAILED, "closing the socket failed; the channel stays open");
        return CYNOR_E_IO_FAILED;
    }
    releaseChannelSlot(ChannelKind::Tcp, channel.slot);
    return CYNOR_OK;
}

}  // namespace

int channelClose(Handle handle) {
    platform::sleepMs(kClosePauseMs);
    const std::optional<ChannelRef> channel = lookupChannel(handle);
    if (!channel) {
        return noteNoChannel(handle);
    }
    return channel->kind == ChannelKind::Serial ? closeSerialChannel(*channel)
                                                : closeTcpChannel(*channel);
}

}  // namespace cynor::channel
