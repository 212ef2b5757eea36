// Placeholder bodies until the commands are built.
#include "api/boundary.h"
#include "cynor.h"

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412PollingData(int /*handle*/, int /*command*/,
                                             CYNOREventRecord* /*records*/, int* /*count*/,
                                             int* /*errorDetail*/,
                                             unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL437PollingData(int /*handle*/, int /*command*/,
                                             CYNOREventRecord* /*records*/, int* /*count*/,
                                             int* /*errorDetail*/,
                                             unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

}  // extern "C"
