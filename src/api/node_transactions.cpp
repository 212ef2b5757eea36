// Node-addressed transaction exports: raw read, write and polling transactions, the read that
// returns only the reply's data, and the restart.
#include <optional>

#include "api/boundary.h"
#include "common/arguments.h"
#include "cynor.h"
#include "frame/node_engine.h"
#include "frame/raw_transactions.h"

namespace {

using cynor::lowByte;
using cynor::api::guarded;
using cynor::frame::NodeFrameType;

// A transaction into the host's reply buffer, with the type's default capacity.
int runRaw(int handle, int node, NodeFrameType type, int command, cynor::ConstBytes payload,
           unsigned char* reply, int* replyLength, int defaultCapacity, unsigned int timeoutMs) {
    cynor::ReplyView view;
    if (const int refused =
            cynor::viewReply(reply, replyLength, cynor::kReplyNames, defaultCapacity, view);
        refused != CYNOR_OK) {
        return refused;
    }
    return cynor::frame::rawNodeTransaction(handle, lowByte(node), type, lowByte(command), payload,
                                            view, timeoutMs);
}

}  // namespace

extern "C" {

// A read sends no payload: data and dataLength are not looked at.
CYNOR_API int CYNOR_CALL qelHWReadCommand(int handle, int node, int command,
                                          const unsigned char* /*data*/, int /*dataLength*/,
                                          unsigned char* reply, int* replyLength,
                                          unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // The empty braces make an empty payload view, which is how the ignored data arguments
        // stay out of the frame.
        return runRaw(handle, node, NodeFrameType::Read, command, {}, reply, replyLength,
                      cynor::frame::kNodeDefaultCapacity, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelHWWriteCommand(int handle, int node, int command,
                                           const unsigned char* data, int dataLength,
                                           unsigned char* reply, int* replyLength,
                                           unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::ConstBytes payload;
        if (const int refused =
                cynor::viewInput(data, "data", dataLength, cynor::frame::kNodeMaxPayload, payload);
            refused != CYNOR_OK) {
            return refused;
        }
        return runRaw(handle, node, NodeFrameType::Write, command, payload, reply, replyLength,
                      cynor::frame::kNodeDefaultCapacity, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelPollingCommand(int handle, int node, int command, unsigned char* reply,
                                           int* replyLength, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        // Polling sends no payload either, but it must keep its own default capacity; the read and
        // write constant would change how the reply buffer is viewed.
        return runRaw(handle, node, NodeFrameType::Polling, command, {}, reply, replyLength,
                      cynor::frame::kNodePollingDefaultCapacity, timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelHWReadCommandEX(int handle, int node, int command,
                                            const unsigned char* /*data*/, int /*dataLength*/,
                                            unsigned char* out, int* outLength,
                                            unsigned int timeoutMs) noexcept {
    return guarded([&] {
        std::optional<cynor::frame::ReplyDataOutput> data;
        if (const int refused = cynor::viewOutput(out, "out", data); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::frame::readNodeReplyData(handle, lowByte(node), lowByte(command), *data,
                                               cynor::IntOutput(outLength), timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL qelRestart(int handle, int node, unsigned int timeoutMs) noexcept {
    // There is no buffer to view, so the frame layer is called directly without runRaw.
    return guarded([&] { return cynor::frame::nodeRestart(handle, lowByte(node), timeoutMs); });
}

}  // extern "C"
