// Event polling exports: one polling exchange, its events decoded into the caller's records.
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

}  // extern "C"
