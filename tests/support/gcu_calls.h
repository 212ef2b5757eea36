// Calls of the GCU-addressed raw exports with reply buffers sized as the exports expect, and
// the commands the simulated GCU terminal answers in a known way.
#pragma once

#include <cstdint>
#include <vector>

#include "cynor.h"
#include "support/bytes.h"
#include "support/session.h"

namespace cynor::test {

// The simulator's echo command: a Set frame with it is answered with status 0 and the payload
// as data, and so is a dump frame whose payload begins with it. The simulated terminals answer
// every other command they do not know with status 2.
inline constexpr std::uint8_t kEcho = sim::GcuTerminal::kEchoCommand;
inline constexpr std::uint8_t kDumpCommand = 0x00;  // dump frames carry no command byte
// What a call's errorDetail holds when the export did not write it.
inline constexpr int kUntouchedDetail = -7;

// The reply buffer (capacity + 1 bytes), length and detail of one call.
struct GcuCall {
    std::vector<unsigned char> reply = std::vector<unsigned char>(65536);
    int length = 0;
    int detail = kUntouchedDetail;
};

inline int gcuSet(int handle, std::uint8_t command, const Bytes& payload, GcuCall& call,
                  unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412Set(handle, command, payload.data(), static_cast<int>(payload.size()),
                       call.reply.data(), &call.length, &call.detail, timeoutMs);
}

inline int gcuDump(int handle, const Bytes& payload, GcuCall& call,
                   unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412Dump(handle, payload.data(), static_cast<int>(payload.size()), call.reply.data(),
                        &call.length, &call.detail, timeoutMs);
}

inline int gcuPoll(int handle, std::uint8_t command, GcuCall& call,
                   unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412PollingCommand(handle, command, call.reply.data(), &call.length, &call.detail,
                                  timeoutMs);
}

}  // namespace cynor::test
