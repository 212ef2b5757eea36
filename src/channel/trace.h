// The process's trace sink: every piece of bytes written to or read from a channel, handed to
// the host's callback. Off at load; costs one relaxed atomic load per piece while off.
#pragma once

#include <cstdint>
#include <span>

#include "channel/channel.h"
#include "cynor.h"

namespace cynor::channel {

enum class TraceDirection : int { Written = CYNOR_TRACE_WRITTEN, Read = CYNOR_TRACE_READ };

// Installs callback and context (nullptr removes it). Once it returns, the previous callback is
// not running and not called again. False, changing nothing, when called from inside a
// callback (which would wait for itself).
bool setTraceSink(CYNORTraceCallback callback, void* context) noexcept;

// Hands the bytes to the callback, if one is set.
void traceBytes(Handle handle, TraceDirection direction,
                std::span<const std::uint8_t> bytes) noexcept;

}  // namespace cynor::channel
