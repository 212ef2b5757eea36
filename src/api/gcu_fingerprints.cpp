// Placeholder bodies until the commands are built.
#include "api/boundary.h"
#include "cynor.h"

extern "C" {

CYNOR_API int CYNOR_CALL
vqQEL412InsertMultiUserFingerPrinter(int /*handle*/, int /*idFieldLength*/, int /*nameFieldLength*/,
                                     int /*count*/, const CYNORFingerprintUserRecord* /*records*/,
                                     int* /*errorDetail*/, unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserFingerPrinter2(
    int /*handle*/, int /*idFieldLength*/, int /*nameFieldLength*/, int /*count*/,
    const CYNORFingerprintUserRecord2* /*records*/, int* /*errorDetail*/,
    unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserFingerPrinter527(
    int /*handle*/, int /*idFieldLength*/, int /*nameFieldLength*/, int /*count*/,
    const CYNORFingerprintUserRecord2* /*records*/, int* /*errorDetail*/,
    unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter(
    int /*handle*/, int /*keyLength*/, const unsigned char* /*key*/,
    CYNORFingerprintTemplate* /*firstTemplate*/, CYNORFingerprintTemplate* /*secondTemplate*/,
    int* /*recordSizeOut*/, int* /*errorDetail*/, unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter2(
    int /*handle*/, int /*keyLength*/, const unsigned char* /*key*/,
    CYNORFingerprintTemplate2* /*firstTemplate*/, CYNORFingerprintTemplate2* /*secondTemplate*/,
    int* /*recordSizeOut*/, int* /*errorDetail*/, unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412QueryMasterFP(int /*handle*/,
                                               CYNORFingerprintTemplate2* /*firstTemplate*/,
                                               CYNORFingerprintTemplate2* /*secondTemplate*/,
                                               int* /*errorDetail*/,
                                               unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412UpdateMasterFP(int /*handle*/,
                                                const CYNORFingerprintTemplate2* /*firstTemplate*/,
                                                const CYNORFingerprintTemplate2* /*secondTemplate*/,
                                                int* /*errorDetail*/,
                                                unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412GetFPInfo(int /*handle*/, unsigned char* /*info*/,
                                           int* /*dataCount*/, int* /*errorDetail*/,
                                           unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

CYNOR_API int CYNOR_CALL vqQEL412FPCMD(int /*handle*/, const unsigned char* /*commandBytes*/,
                                       int /*commandLength*/, unsigned char* /*replyData*/,
                                       int* /*replyDataLength*/, int* /*errorDetail*/,
                                       unsigned int /*timeoutMs*/) noexcept {
    return cynor::api::notBuiltYet();
}

}  // extern "C"
