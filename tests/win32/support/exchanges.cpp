#include "support/exchanges.h"

namespace cynor::wintest {

int openTcp(std::uint16_t port, int& handle) {
    auto open = CYNOR_FN(CYNOROpenChannel);
    return open == nullptr ? -1 : open(&handle, "127.0.0.1", port);
}

std::vector<std::uint8_t> nodeWriteEcho(int handle, int node, int command,
                                        const std::vector<std::uint8_t>& payload, int& result) {
    auto write = CYNOR_FN(qelHWWriteCommand);
    std::vector<std::uint8_t> reply(300, 0xEE);
    int length = 276;
    result = write(handle, node, command, payload.data(), static_cast<int>(payload.size()),
                   reply.data(), &length, kReplyTimeoutMs);
    if (result != CYNOR_OK || length < 0 || static_cast<std::size_t>(length) >= reply.size()) {
        return {};
    }
    reply.resize(static_cast<std::size_t>(length));
    return reply;
}

std::vector<std::uint8_t> gcuSet(int handle, int command, const std::vector<std::uint8_t>& payload,
                                 int& result) {
    auto set = CYNOR_FN(vqQEL412Set);
    std::vector<std::uint8_t> reply(4096, 0xEE);
    int length = 4000;
    int detail = -7;
    result = set(handle, command, payload.data(), static_cast<int>(payload.size()), reply.data(),
                 &length, &detail, kReplyTimeoutMs);
    if (result != CYNOR_OK || length < 0 || static_cast<std::size_t>(length) >= reply.size()) {
        return {};
    }
    reply.resize(static_cast<std::size_t>(length));
    return reply;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& reply, std::size_t offset,
                                std::size_t count) {
    if (offset >= reply.size()) {
        return {};
    }
    const std::size_t end = std::min(reply.size(), offset + count);
    return {reply.begin() + static_cast<std::ptrdiff_t>(offset),
            reply.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::vector<std::uint8_t> countingBytes(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

}  // namespace cynor::wintest
