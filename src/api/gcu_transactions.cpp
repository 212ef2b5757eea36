// GCU-addressed transaction exports: the unit address, and the set, dump and polling
// transactions into the host's reply buffer.
#include <cstdint>
#include <optional>
#include <span>

#include "api/boundary.h"
#include "common/arguments.h"
#include "cynor.h"
#include "frame/gcu_engine.h"
#include "frame/raw_transactions.h"

namespace {

using cynor::lowByte;
using cynor::api::guarded;

using DumpReply = std::span<std::uint8_t, cynor::frame::kGcuDumpReplyBuffer>;

// Payloads longer than any GCU frame carries are refused before anything else is looked at.
int viewPayload(const unsigned char* payload, int payloadLength, cynor::ConstBytes& bytes) {
    return cynor::viewInput(payload, "payload", payloadLength, cynor::frame::kGcuMaxPayload, bytes);
}

int viewReply(unsigned char* reply, int* replyLength, cynor::ReplyView& view) {
    return cynor::viewReply(reply, replyLength, cynor::kReplyNames,
                            cynor::frame::kGcuDefaultCapacity, view);
}

}  // namespace

extern "C" {

// Returns its argument; it cannot fail.
CYNOR_API int CYNOR_CALL vqSetGcuID(int id) noexcept {
    cynor::api::clearLastError();
    cynor::frame::setGcuId(id);
    return id;
}

CYNOR_API int CYNOR_CALL vqQEL412Set(int handle, int command, const unsigned char* payload,
                                     int payloadLength, unsigned char* reply, int* replyLength,
                                     int* errorDetail, unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::ConstBytes bytes;
        if (const int refused = viewPayload(payload, payloadLength, bytes); refused != CYNOR_OK) {
            return refused;
        }
        cynor::ReplyView view;
        if (const int refused = viewReply(reply, replyLength, view); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::frame::rawGcuSet(handle, lowByte(command), bytes, view,
                                       cynor::IntInOut(errorDetail), timeoutMs);
    });
}

// The reply buffer has the size the header states; replyLength only gives back the bytes
// received, so the host may leave it out.
CYNOR_API int CYNOR_CALL vqQEL412Dump(int handle, const unsigned char* payload, int payloadLength,
                                      unsigned char* reply, int* replyLength, int* errorDetail,
                                      unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::ConstBytes bytes;
        if (const int refused = viewPayload(payload, payloadLength, bytes); refused != CYNOR_OK) {
            return refused;
        }
        std::optional<DumpReply> buffer;
        if (const int refused = cynor::viewOutput(reply, "reply", buffer); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::frame::rawGcuDump(handle, bytes, {*buffer, cynor::IntInOut(replyLength)},
                                        cynor::IntInOut(errorDetail), timeoutMs);
    });
}

CYNOR_API int CYNOR_CALL vqQEL412PollingCommand(int handle, int command, unsigned char* reply,
                                                int* replyLength, int* errorDetail,
                                                unsigned int timeoutMs) noexcept {
    return guarded([&] {
        cynor::ReplyView view;
        if (const int refused = viewReply(reply, replyLength, view); refused != CYNOR_OK) {
            return refused;
        }
        return cynor::frame::rawGcuPoll(handle, lowByte(command), view,
                                        cynor::IntInOut(errorDetail), timeoutMs);
    });
}

}  // extern "C"
