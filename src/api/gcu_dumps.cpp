// Placeholder bodies until the commands are built.
#include "api/boundary.h"
#include "cynor.h"

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412DumpFile(int /*handle*/, const char* /*fileName*/,
                                          int* /*errorDetail*/,
                                          unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412DumpLegalCard(int /*handle*/, const char* /*fileName*/,
                                               int* /*errorDetail*/,
                                               unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412DumpEventLog(int /*handle*/, const char* /*fileName*/,
                                              int* /*errorDetail*/,
                                              unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412BinToTxt(int /*handle*/, const char* /*binFileName*/,
                                          const char* /*textFileName*/, int* /*errorDetail*/,
                                          unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412BinToTxt2(int /*handle*/, const char* /*binFileName*/,
                                           const char* /*textFileName*/, int* /*errorDetail*/,
                                           unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

}  // extern "C"
