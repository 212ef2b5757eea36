// Fingerprint template exports: uploads, user and master queries, the master update, the
// module's information block and the module command.
#include <cstdint>
#include <span>

#include "api/boundary.h"
#include "common/arguments.h"
#include "common/last_error.h"
#include "cynor.h"
#include "gcu/fingerprints.h"

namespace {

using cynor::ConstBytes;
using cynor::IntOutput;
using cynor::gcu::Call;
using cynor::gcu::FingerprintForm;

// Connects the fingerprint exports to cynor::gcu by viewing the host's template and record
// structures as plain bytes. Uploads share one helper and user queries another, each fitted to a
// structure type by a template parameter, while the master, information and module exports do
// their checks in place. Pointers are checked before a structure is dereferenced or a Call is
// built, and a refusal notes its cause. Where a result carries a size or count, it is collected in
// a local variable and handed to the host only after CYNOR_OK.
Call callOf(int handle, int* errorDetail, unsigned int timeoutMs) {
    return Call{handle, IntOutput(errorDetail), timeoutMs};
}

// A template the host hands over or receives, viewed as its bytes.
template <typename Template>
std::span<const std::uint8_t, sizeof(Template)> templateInput(const Template& value) {
    // The size is part of the span's type, so a template of one form cannot be passed where a
    // fixed span of another size is expected. The reference must come from a pointer already known
    // not to be NULL.
    return std::span<const std::uint8_t, sizeof(Template)>(
        reinterpret_cast<const std::uint8_t*>(&value), sizeof(Template));
}

template <typename Template>
std::span<std::uint8_t, sizeof(Template)> templateOutput(Template& value) {
    // The span lies directly over the host's structure, so whatever the query writes through it is
    // in the host's memory at once, with no copying step afterwards.
    return std::span<std::uint8_t, sizeof(Template)>(reinterpret_cast<std::uint8_t*>(&value),
                                                     sizeof(Template));
}

// The caller's count records as their bytes; none for a count of 0 or less.
template <typename Record>
int viewRecords(const Record* records, int count, ConstBytes& bytes) {
    if (count <= 0) {
        bytes = {};
        return CYNOR_OK;
    }
    if (records == nullptr) {
        return cynor::refuseNull("records");
    }
    bytes = ConstBytes(reinterpret_cast<const std::uint8_t*>(records),
                       static_cast<std::size_t>(count) * sizeof(Record));
    return CYNOR_OK;
}

// Record is deduced from the host's pointer and decides the byte length, while form tells the
// library how to treat those bytes. The two are not tied together by the compiler, so each export
// must pair them correctly.
template <typename Record>
int upload(FingerprintForm form, int handle, int idFieldLength, int nameFieldLength, int count,
           const Record* records, int* errorDetail, unsigned int timeoutMs) {
    return cynor::api::guarded([&] {
        ConstBytes bytes;
        if (const int refused = viewRecords(records, count, bytes); refused != CYNOR_OK) {
            return refused;
        }
        // The count travels beside the bytes because the view alone cannot tell 0 from a negative
        // count: both give an empty view, and uploadFingerprints still sees the number the host
        // passed.
        return cynor::gcu::uploadFingerprints(callOf(handle, errorDetail, timeoutMs), form, count,
                                              bytes, {idFieldLength, nameFieldLength});
    });
}

int viewKey(const unsigned char* key, int keyLength, ConstBytes& bytes) {
    const int refused = cynor::viewInput(key, "key", keyLength, bytes);
    if (refused == CYNOR_E_PAYLOAD_TOO_LONG) {
        cynor::noteCause(refused, "keyLength %d is negative", keyLength);
    }
    return refused;
}

// Both template arguments of a query or an update; the first NULL one is named.
template <typename Template>
int refuseMissingTemplates(const Template* firstTemplate, const Template* secondTemplate) {
    if (firstTemplate == nullptr) {
        return cynor::refuseNull("firstTemplate");
    }
    if (secondTemplate == nullptr) {
        return cynor::refuseNull("secondTemplate");
    }
    return CYNOR_OK;
}

// Runs a user query of either form; the templates are written only on success.
template <typename Template, typename Query>
int queryUser(int handle, int keyLength, const unsigned char* key, Template* firstTemplate,
              Template* secondTemplate, int* recordSizeOut, int* errorDetail,
              unsigned int timeoutMs, Query query) {
    return cynor::api::guarded([&] {
        ConstBytes keyBytes;
        if (const int refused = viewKey(key, keyLength, keyBytes); refused != CYNOR_OK) {
            return refused;
        }
        if (const int refused = refuseMissingTemplates(firstTemplate, secondTemplate);
            refused != CYNOR_OK) {
            return refused;
        }
        int recordSize = 0;
        const int result =
            query(callOf(handle, errorDetail, timeoutMs), keyBytes, templateOutput(*firstTemplate),
                  templateOutput(*secondTemplate), recordSize);
        if (result == CYNOR_OK) {
            IntOutput(recordSizeOut).set(recordSize);
        }
        return result;
    });
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserFingerPrinter(
    int handle, int idFieldLength, int nameFieldLength, int count,
    const CYNORFingerprintUserRecord* records, int* errorDetail, unsigned int timeoutMs) noexcept {
    // First goes with CYNORFingerprintUserRecord; the other two upload exports use
    // CYNORFingerprintUserRecord2.
    return upload(FingerprintForm::First, handle, idFieldLength, nameFieldLength, count, records,
                  errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserFingerPrinter2(
    int handle, int idFieldLength, int nameFieldLength, int count,
    const CYNORFingerprintUserRecord2* records, int* errorDetail, unsigned int timeoutMs) noexcept {
    return upload(FingerprintForm::Second, handle, idFieldLength, nameFieldLength, count, records,
                  errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412InsertMultiUserFingerPrinter527(
    int handle, int idFieldLength, int nameFieldLength, int count,
    const CYNORFingerprintUserRecord2* records, int* errorDetail, unsigned int timeoutMs) noexcept {
    // The record type is the same as for FingerprintForm::Second, so the form value is the only
    // thing that separates the two uploads. Passing the wrong one would compile.
    return upload(FingerprintForm::Terminal527, handle, idFieldLength, nameFieldLength, count,
                  records, errorDetail, timeoutMs);
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter(int handle, int keyLength,
                                                        const unsigned char* key,
                                                        CYNORFingerprintTemplate* firstTemplate,
                                                        CYNORFingerprintTemplate* secondTemplate,
                                                        int* recordSizeOut, int* errorDetail,
                                                        unsigned int timeoutMs) noexcept {
    return queryUser(handle, keyLength, key, firstTemplate, secondTemplate, recordSizeOut,
                     errorDetail, timeoutMs, &cynor::gcu::queryUserTemplates);
}

CYNOR_API int CYNOR_CALL vqQEL412QueryUserFingerPrinter2(int handle, int keyLength,
                                                         const unsigned char* key,
                                                         CYNORFingerprintTemplate2* firstTemplate,
                                                         CYNORFingerprintTemplate2* secondTemplate,
                                                         int* recordSizeOut, int* errorDetail,
                                                         unsigned int timeoutMs) noexcept {
    // Template becomes CYNORFingerprintTemplate2 through the pointers, and the query function has
    // to be the one for that structure.
    return queryUser(handle, keyLength, key, firstTemplate, secondTemplate, recordSizeOut,
                     errorDetail, timeoutMs, &cynor::gcu::queryUserTemplates2);
}

CYNOR_API int CYNOR_CALL vqQEL412QueryMasterFP(int handle, CYNORFingerprintTemplate2* firstTemplate,
                                               CYNORFingerprintTemplate2* secondTemplate,
                                               int* errorDetail, unsigned int timeoutMs) noexcept {
    return cynor::api::guarded([&] {
        if (const int refused = refuseMissingTemplates(firstTemplate, secondTemplate);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::queryMasterFingerprint(callOf(handle, errorDetail, timeoutMs),
                                                  templateOutput(*firstTemplate),
                                                  templateOutput(*secondTemplate));
    });
}

CYNOR_API int CYNOR_CALL vqQEL412UpdateMasterFP(int handle,
                                                const CYNORFingerprintTemplate2* firstTemplate,
                                                const CYNORFingerprintTemplate2* secondTemplate,
                                                int* errorDetail, unsigned int timeoutMs) noexcept {
    return cynor::api::guarded([&] {
        if (const int refused = refuseMissingTemplates(firstTemplate, secondTemplate);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::updateMasterFingerprint(callOf(handle, errorDetail, timeoutMs),
                                                   templateInput(*firstTemplate),
                                                   templateInput(*secondTemplate));
    });
}

CYNOR_API int CYNOR_CALL vqQEL412GetFPInfo(int handle, unsigned char* info, int* dataCount,
                                           int* errorDetail, unsigned int timeoutMs) noexcept {
    return cynor::api::guarded([&] {
        std::span<unsigned char> out;
        if (const int refused =
                cynor::viewOutput(info, "info", cynor::gcu::kFingerprintInfoSize, out);
            refused != CYNOR_OK) {
            return refused;
        }
        cynor::gcu::FingerprintInfo block{};
        int count = 0;
        const int result =
            cynor::gcu::getFingerprintInfo(callOf(handle, errorDetail, timeoutMs), block, count);
        if (result == CYNOR_OK) {
            cynor::copyBounded(out, block);
            IntOutput(dataCount).set(count);
        }
        return result;
    });
}

CYNOR_API int CYNOR_CALL vqQEL412FPCMD(int handle, const unsigned char* commandBytes,
                                       int commandLength, unsigned char* replyData,
                                       int* replyDataLength, int* errorDetail,
                                       unsigned int timeoutMs) noexcept {
    return cynor::api::guarded([&] {
        ConstBytes command;
        if (const int refused =
                cynor::viewInput(commandBytes, "commandBytes", commandLength, command);
            refused != CYNOR_OK) {
            return refused;
        }
        std::span<unsigned char> out;
        if (const int refused =
                cynor::viewOutput(replyData, "replyData", cynor::gcu::kShortDataOutputSize, out);
            refused != CYNOR_OK) {
            return refused;
        }
        int count = 0;
        const int result = cynor::gcu::fingerprintModuleCommand(
            callOf(handle, errorDetail, timeoutMs), command,
            out.first<cynor::gcu::kShortDataOutputSize>(), count);
        if (result == CYNOR_OK) {
            IntOutput(replyDataLength).set(count);
        }
        return result;
    });
}

}  // extern "C"
