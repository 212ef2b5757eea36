// Where a channel read takes its bytes from: the platform's transfers under prescribed pacing,
// or the bytes a reply-paced exchange took off the line as they arrived. The read rules above
// them (the serial 280-byte cut, the zero-byte retries, the NUL after the data, the trace and
// the causes) are written once, in io.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "channel/transfer.h"

namespace cynor::channel {

class ReadSource {
public:
    // One read of at most buffer.size() bytes, with the results of serialRead and socketRead.
    virtual int serialRead(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
                           std::uint32_t timeoutMs) = 0;
    virtual int socketRead(platform::NativeHandle socket, std::span<std::uint8_t> buffer,
                           int& count, std::uint32_t timeoutMs) = 0;
    // The pauses between the zero-byte retries of a serial read.
    virtual Pauses& pauses() = 0;

protected:
    ~ReadSource() = default;
};

// channelRead with the bytes from source.
int channelReadFrom(Handle handle, std::span<std::uint8_t> buffer, int& count,
                    std::uint32_t timeoutMs, ReadSource& source);

// channelWrite with the transfers' pauses spent by pauses.
int channelWriteWith(Handle handle, std::span<const std::uint8_t> bytes, int& count,
                     Pauses& pauses);

}  // namespace cynor::channel
