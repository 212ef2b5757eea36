// Exports of the node-addressed engine: raw read, write and polling transactions, the read that
// returns only the reply's data, and the restart.
#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "cynor.h"
#include "frame/node_engine.h"
#include "frame/node_frame.h"
#include "frame/reply_status.h"

namespace cynor::frame {
namespace {

// qelHWReadCommandEX: out holds at least 254 bytes and its first four are cleared first.
constexpr std::size_t kReadExOutSize = 254;
constexpr std::size_t kReadExClearedBytes = 4;

// Common path of the raw read, write and polling exports. They differ in frame type, payload and
// the capacity used when the host names none.
int rawTransaction(int handle, int node, NodeFrameType type, int command,
                   std::span<const std::uint8_t> payload, unsigned char* reply, int* replyLength,
                   unsigned int timeoutMs, int defaultCapacity) {
    if (reply == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    // A null replyLength becomes 0, which nodeTransaction replaces with the default capacity of
    // the frame type.
    int length = replyLength != nullptr ? *replyLength : 0;
    // node and command are cut to their low eight bits, so node 256 addresses node 0.
    const int result = nodeTransaction(
        handle, static_cast<std::uint8_t>(node), type, static_cast<std::uint8_t>(command), payload,
        callerReplyBuffer(reply, replyLength, defaultCapacity), length, timeoutMs);
    // Copied back after failures too. nodeTransaction sets length once the CRC matched, so an
    // earlier failure returns the host's own capacity, while a failed length, end byte or status
    // check still reports the bytes received.
    if (replyLength != nullptr) {
        *replyLength = length;
    }
    return result;
}

// outLength is written only on success, so the caller has to set it beforehand to cover failures.
int readDataOnly(int handle, int node, int command, std::span<std::uint8_t> out, int& outLength,
                 unsigned int timeoutMs) {
    // The whole frame is received here and not in the host's buffer, so header and trailer bytes
    // never reach out.
    NodeWorkBuffer reply{};
    int replyLength = kNodeDefaultCapacity;
    const int result =
        nodeTransaction(handle, static_cast<std::uint8_t>(node), NodeFrameType::Read,
                        static_cast<std::uint8_t>(command), {}, reply, replyLength, timeoutMs);
    if (result != CYNOR_OK) {
        return result;
    }
    outLength = static_cast<int>(copyBounded(out, nodeReplyData(reply)));
    return CYNOR_OK;
}

}  // namespace
}  // namespace cynor::frame

using cynor::frame::NodeFrameType;

extern "C" {

CYNOR_API int CYNOR_CALL qelHWReadCommand(int handle, int node, int command,
                                          const unsigned char* /*data*/, int /*dataLength*/,
                                          unsigned char* reply, int* replyLength,
                                          unsigned int timeoutMs) noexcept {
    // The host's data and dataLength are neither checked nor sent; a read frame goes out with an
    // empty payload.
    return cynor::frame::rawTransaction(handle, node, NodeFrameType::Read, command, {}, reply,
                                        replyLength, timeoutMs, cynor::frame::kNodeDefaultCapacity);
}

CYNOR_API int CYNOR_CALL qelHWWriteCommand(int handle, int node, int command,
                                           const unsigned char* data, int dataLength,
                                           unsigned char* reply, int* replyLength,
                                           unsigned int timeoutMs) noexcept {
    // The length is tested before the pointer, so null data with a negative length reports the
    // payload code, and callerSpan below gets a length from 0 to 267.
    if (dataLength < 0 || dataLength > cynor::frame::kNodeMaxPayload) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    if (data == nullptr && dataLength > 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return cynor::frame::rawTransaction(handle, node, NodeFrameType::Write, command,
                                        cynor::callerSpan(data, dataLength), reply, replyLength,
                                        timeoutMs, cynor::frame::kNodeDefaultCapacity);
}

CYNOR_API int CYNOR_CALL qelPollingCommand(int handle, int node, int command, unsigned char* reply,
                                           int* replyLength, unsigned int timeoutMs) noexcept {
    return cynor::frame::rawTransaction(handle, node, NodeFrameType::Polling, command, {}, reply,
                                        replyLength, timeoutMs,
                                        cynor::frame::kNodePollingDefaultCapacity);
}

CYNOR_API int CYNOR_CALL qelHWReadCommandEX(int handle, int node, int command,
                                            const unsigned char* /*data*/, int /*dataLength*/,
                                            unsigned char* out, int* outLength,
                                            unsigned int timeoutMs) noexcept {
    if (out == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    // The span is 254 bytes whatever outLength holds on entry, since that parameter is output only
    // here. 254 is also the most data a reply can announce: a length byte of 255 less the data
    // area's first byte.
    const auto target = cynor::callerSpan(out, cynor::frame::kReadExOutSize);
    // Only these four bytes are cleared; after a failed read the rest of out still holds what the
    // host had there.
    std::fill_n(target.begin(), cynor::frame::kReadExClearedBytes, std::uint8_t{0});
    // Stays 0 unless the read succeeds, so after any failure past the null check a host that gave
    // outLength finds 0 there.
    int length = 0;
    if (outLength != nullptr) {
        *outLength = 0;
    }
    const int result = cynor::frame::readDataOnly(handle, node, command, target, length, timeoutMs);
    if (outLength != nullptr) {
        *outLength = length;
    }
    return result;
}

CYNOR_API int CYNOR_CALL qelRestart(int handle, int node, unsigned int timeoutMs) noexcept {
    // The result still depends on the reply: its CRC, length, end byte and status are checked
    // before its bytes are dropped. The pause after sending is 200 ms, against 100 ms for the
    // other node exchanges, and the frame takes its number from the same sequence counter.
    return cynor::frame::nodeRestart(handle, static_cast<std::uint8_t>(node), timeoutMs);
}

}  // extern "C"
