// Exports of the GCU-addressed engine: the unit address, the set, dump and polling
// transactions.
#include "common/bytes.h"
#include "cynor.h"
#include "frame/gcu_engine.h"
#include "frame/reply_status.h"

namespace cynor::frame {
namespace {

// Payload checks made before anything is purged, sent or counted.
int checkPayload(const unsigned char* payload, int payloadLength) {
    // kGcuMaxPayload is 65540, more than a 16-bit length field can carry, so passing here does not
    // mean a frame can be built: buildGcuSetFrame gives an empty span above 65534 bytes,
    // buildGcuDumpFrame above 65535.
    if (payloadLength < 0 || payloadLength > kGcuMaxPayload) {
        return CYNOR_E_PAYLOAD_TOO_LONG;
    }
    // A null pointer with length 0 is accepted as a request without payload.
    if (payload == nullptr && payloadLength > 0) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return CYNOR_OK;
}

// The host's outputs: replyLength is copied back whenever the host gave it, errorDetail only
// when the terminal answered with status 1.
struct Outputs {
    int* replyLength;
    int* errorDetail;
    // A missing replyLength becomes 0, which lies below 1 and so selects the default capacity of
    // 65535 in set and polling exchanges.
    int length = replyLength != nullptr ? *replyLength : 0;
    int detail = errorDetail != nullptr ? *errorDetail : 0;

    // The engine call is the argument of finish, so it has already written through the references
    // to length and detail when this body runs. If it left length alone, the host gets its own
    // value back.
    int finish(int result) const {
        if (replyLength != nullptr) {
            *replyLength = length;
        }
        if (errorDetail != nullptr && result == CYNOR_E_STATUS1_OR_BAD_NAME) {
            *errorDetail = detail;
        }
        return result;
    }
};

}  // namespace
}  // namespace cynor::frame

extern "C" {

CYNOR_API int CYNOR_CALL vqSetGcuID(int id) noexcept {
    // The id is returned unchanged although frames carry only its low 16 bits: 65537 (0x10001)
    // comes back as 65537 but addresses unit 1.
    cynor::frame::setGcuId(id);
    return id;
}

CYNOR_API int CYNOR_CALL vqQEL412Set(int handle, int command, const unsigned char* payload,
                                     int payloadLength, unsigned char* reply, int* replyLength,
                                     int* errorDetail, unsigned int timeoutMs) noexcept {
    if (const int refused = cynor::frame::checkPayload(payload, payloadLength); refused != 0) {
        return refused;
    }
    if (reply == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::frame::Outputs out{replyLength, errorDetail};
    // The cast keeps the low eight bits of command, so 0x1FF is sent as 0xFF.
    return out.finish(cynor::frame::gcuSet(
        handle, static_cast<std::uint8_t>(command), cynor::callerSpan(payload, payloadLength),
        cynor::frame::callerReplyBuffer(reply, replyLength, cynor::frame::kGcuDefaultCapacity),
        out.length, out.detail, timeoutMs));
}

CYNOR_API int CYNOR_CALL vqQEL412Dump(int handle, const unsigned char* payload, int payloadLength,
                                      unsigned char* reply, int* replyLength, int* errorDetail,
                                      unsigned int timeoutMs) noexcept {
    if (const int refused = cynor::frame::checkPayload(payload, payloadLength); refused != 0) {
        return refused;
    }
    if (reply == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::frame::Outputs out{replyLength, errorDetail};
    // The reply span is 2049 bytes whatever replyLength says, so the host's buffer must hold that
    // many even when it passes a smaller capacity.
    return out.finish(cynor::frame::gcuDump(
        handle, cynor::callerSpan(payload, payloadLength),
        cynor::callerSpan(reply, static_cast<long long>(cynor::frame::kGcuDumpReplyBuffer)),
        out.length, out.detail, timeoutMs));
}

CYNOR_API int CYNOR_CALL vqQEL412PollingCommand(int handle, int command, unsigned char* reply,
                                                int* replyLength, int* errorDetail,
                                                unsigned int timeoutMs) noexcept {
    if (reply == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::frame::Outputs out{replyLength, errorDetail};
    return out.finish(cynor::frame::gcuPoll(
        handle, static_cast<std::uint8_t>(command),
        cynor::frame::callerReplyBuffer(reply, replyLength, cynor::frame::kGcuDefaultCapacity),
        out.length, out.detail, timeoutMs));
}

}  // extern "C"
