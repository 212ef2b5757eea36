// Event polling exports: one polling exchange, its events decoded into the caller's records;
// and the decoding of a reply the host polled itself, with the judgement of its shape.
#include "api/boundary.h"
#include "common/arguments.h"
#include "common/last_error.h"
#include "cynor.h"
#include "gcu/events.h"

namespace {

using cynor::IntOutput;
using cynor::gcu::Call;
using cynor::gcu::EventModel;

// The caller's array holds one record per event the reply announces, which a count byte
// limits to 255; only records 0 .. E - 1 are written.
int pollingData(EventModel model, int handle, int command, CYNOREventRecord* records, int* count,
                int* errorDetail, unsigned int timeoutMs) {
    return cynor::api::guarded([&] {
        std::span<CYNOREventRecord> view;
        if (const int refused =
                cynor::viewOutput(records, "records", cynor::gcu::kMaxAnnouncedEvents, view);
            refused != CYNOR_OK) {
            return refused;
        }
        int announced = 0;
        const int result =
            cynor::gcu::pollEvents(Call{handle, IntOutput(errorDetail), timeoutMs}, model,
                                   static_cast<std::uint8_t>(command & 0xFF),
                                   view.first<cynor::gcu::kMaxAnnouncedEvents>(), announced);
        if (result == CYNOR_OK) {
            IntOutput(count).set(announced);
        }
        return result;
    });
}

constexpr int kModel412 = 412;
constexpr int kModel437 = 437;

int decodeEvents(const unsigned char* reply, int replyLength, int model, CYNOREventRecord* records,
                 int* count, int* fits) {
    return cynor::api::guarded([&] {
        if (model != kModel412 && model != kModel437) {
            cynor::noteCause(CYNOR_E_STATUS1_OR_BAD_NAME, "model %d is neither 412 nor 437", model);
            return static_cast<int>(CYNOR_E_STATUS1_OR_BAD_NAME);
        }
        if (reply == nullptr) {
            return cynor::refuseNull("reply");
        }
        cynor::ConstBytes bytes;
        if (const int refused =
                cynor::viewInput(reply, "reply", replyLength, CYNOR_GCU_REPLY_CAPACITY, bytes);
            refused != CYNOR_OK) {
            return refused;
        }
        std::span<CYNOREventRecord> view;
        if (const int refused =
                cynor::viewOutput(records, "records", cynor::gcu::kMaxAnnouncedEvents, view);
            refused != CYNOR_OK) {
            return refused;
        }
        const cynor::gcu::DecodedEvents decoded =
            cynor::gcu::decodeReply(model == kModel437 ? EventModel::Qel437 : EventModel::Qel412,
                                    bytes, view.first<cynor::gcu::kMaxAnnouncedEvents>());
        IntOutput(count).set(static_cast<int>(decoded.count));
        IntOutput(fits).set(decoded.fits ? 1 : 0);
        return static_cast<int>(CYNOR_OK);
    });
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) noexcept {
    return pollingData(EventModel::Qel412, handle, command, records, count, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL437PollingData(int handle, int command, CYNOREventRecord* records,
                                             int* count, int* errorDetail,
                                             unsigned int timeoutMs) noexcept {
    return pollingData(EventModel::Qel437, handle, command, records, count, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL CYNORDecodeEvents(const unsigned char* reply, int replyLength, int model,
                                           CYNOREventRecord* records, int* count,
                                           int* fits) noexcept {
    return decodeEvents(reply, replyLength, model, records, count, fits);
}

}  // extern "C"
