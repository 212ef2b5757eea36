// The trace export.
#include "channel/trace.h"

#include "api/boundary.h"
#include "cynor.h"

extern "C" {

CYNOR_API int CYNOR_CALL CYNORSetTraceCallback(CYNORTraceCallback callback,
                                               void* context) noexcept {
    return cynor::api::guarded([&] {
        if (!cynor::channel::setTraceSink(callback, context)) {
            // The cause is noted before returning, so CYNORLastErrorText can explain the refusal.
            cynor::noteCause(CYNOR_E_STATUS1_OR_BAD_NAME,
                             "the trace callback cannot be changed from inside a trace callback");
            return static_cast<int>(CYNOR_E_STATUS1_OR_BAD_NAME);
        }
        // Both returns are cast to int so that the lambda's deduced return type is int on either
        // path.
        return static_cast<int>(CYNOR_OK);
    });
}

}  // extern "C"
