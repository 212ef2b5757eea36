// Calls of the GCU-addressed exports with reply buffers sized as the exports expect.
#pragma once

#include <vector>

#include "engine_fixture.h"

namespace engine_test {

// A command the simulated GCU terminal answers with status 0 and the payload as data.
constexpr std::uint8_t kEcho = 0x7E;
constexpr std::uint8_t kDumpCommand = 0x00;  // dump frames carry no command byte
constexpr int kUntouchedDetail = -7;

inline const Bytes kGoldenSet{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                              0xFE, 0x01, 0x04, 0x70, 0x6D, 0x03};
inline const Bytes kGoldenPolling{0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10,
                                  0xFE, 0x01, 0x01, 0xB5, 0x16, 0x03};

// Reply buffers sized as the exports expect: capacity + 1.
struct Call {
    std::vector<unsigned char> reply = std::vector<unsigned char>(65536);
    int length = 0;
    int detail = kUntouchedDetail;
};

inline int set(Terminal& t, std::uint8_t command, const Bytes& payload, Call& call,
               unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412Set(t.handle(), command, payload.data(), static_cast<int>(payload.size()),
                       call.reply.data(), &call.length, &call.detail, timeoutMs);
}

inline int dump(Terminal& t, const Bytes& payload, Call& call, unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412Dump(t.handle(), payload.data(), static_cast<int>(payload.size()),
                        call.reply.data(), &call.length, &call.detail, timeoutMs);
}

inline int poll(Terminal& t, std::uint8_t command, Call& call, unsigned timeoutMs = kTimeoutMs) {
    return vqQEL412PollingCommand(t.handle(), command, call.reply.data(), &call.length,
                                  &call.detail, timeoutMs);
}

}  // namespace engine_test
