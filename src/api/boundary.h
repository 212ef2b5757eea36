// The one way an export runs its body: no exception leaves the library, and the calling
// thread's last-error text follows the result.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "common/last_error.h"
#include "cynor.h"

namespace cynor::api {

// The result of an export whose body threw (in practice: memory ran out). 1002 is what a host
// already treats as "the operation could not be completed, try again or close".
inline constexpr int kInternalFailure = CYNOR_E_IO_FAILED;

// Runs body (a callable returning a result code) for an export: the thread's last-error text
// is cleared when it returns 0 and names the cause otherwise; an exception becomes
// kInternalFailure with its text.
template <typename Body>
int guarded(Body&& body) noexcept {
    beginExportCall();
    try {
        return endExportCall(std::forward<Body>(body)());
    } catch (const std::bad_alloc&) {
        noteCause(kInternalFailure, "out of memory");
    } catch (const std::exception& failure) {
        noteCause(kInternalFailure, "internal error: %s", failure.what());
    } catch (...) {
        noteCause(kInternalFailure, "internal error");
    }
    return endExportCall(kInternalFailure);
}

// For an export that returns a value instead of a result code and cannot fail: the thread's
// last-error text is cleared, as after any export that succeeded.
inline void clearLastError() noexcept {
    beginExportCall();
    endExportCall(CYNOR_OK);
}

}  // namespace cynor::api
