// Dumps of a GCU-addressed terminal's stores to files, and the text conversion of dumped
// record files. A missing file name is refused with 1001 before anything is sent.
#include "api/boundary.h"
#include "common/arguments.h"
#include "common/last_error.h"
#include "cynor.h"
#include "gcu/bin_to_text.h"
#include "gcu/dump.h"

namespace {

using cynor::gcu::Call;
using cynor::gcu::DumpStore;
using cynor::gcu::LineForm;

// Backs three dump exports and two conversion exports with one shared body each; an export adds
// only the DumpStore or LineForm value that tells it apart. The shared bodies check the file
// names, build the Call and pass it to cynor::gcu, all inside guarded. A missing name leaves
// through refuseMissingName, which notes the cause and returns this constant, so the noted code
// and the returned code agree.
constexpr int kMissingName = CYNOR_E_STATUS1_OR_BAD_NAME;

Call callOf(int handle, int* errorDetail, unsigned int timeoutMs) {
    return Call{handle, cynor::IntOutput(errorDetail), timeoutMs};
}

// Returns the code it has just noted, so a caller can refuse in a single return statement. The
// word in which is placed in the message: "dump" gives "no dump file name was given".
int refuseMissingName(const char* which) {
    cynor::noteCause(kMissingName, "no %s file name was given", which);
    return kMissingName;
}

int dumpExport(int handle, const char* fileName, int* errorDetail, unsigned int timeoutMs,
               DumpStore store) noexcept {
    return cynor::api::guarded([&] {
        // Only NULL counts as missing. An empty string passes this test and reaches dumpStore as a
        // name.
        if (fileName == nullptr) {
            return refuseMissingName("dump");
        }
        return cynor::gcu::dumpStore(callOf(handle, errorDetail, timeoutMs), store, fileName);
    });
}

// The conversions take the caller's time-out and do not use it: the parameter read that
// gives the record size always waits 5000 ms.
int convertExport(int handle, const char* binFileName, const char* textFileName, int* errorDetail,
                  unsigned int timeoutMs, LineForm form) noexcept {
    return cynor::api::guarded([&] {
        // The binary name is tested first, so if both names are NULL the noted cause speaks of the
        // binary file only.
        if (binFileName == nullptr) {
            return refuseMissingName("binary");
        }
        if (textFileName == nullptr) {
            return refuseMissingName("text");
        }
        // Both names are const char* and stand side by side, so the order matters: the binary
        // source first, then the text file. A swap would compile.
        return cynor::gcu::convertToText(callOf(handle, errorDetail, timeoutMs), binFileName,
                                         textFileName, form);
    });
}

}  // namespace

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412DumpFile(int handle, const char* fileName, int* errorDetail,
                                          unsigned int timeoutMs) noexcept {
    // The store is fixed by the export and cannot be chosen by the host, so a new store needs its
    // own export.
    return dumpExport(handle, fileName, errorDetail, timeoutMs, DumpStore::File);
}

CYNOR_API int CYNOR_CALL vqQEL412DumpLegalCard(int handle, const char* fileName, int* errorDetail,
                                               unsigned int timeoutMs) noexcept {
    return dumpExport(handle, fileName, errorDetail, timeoutMs, DumpStore::LegalCards);
}

CYNOR_API int CYNOR_CALL vqQEL412DumpEventLog(int handle, const char* fileName, int* errorDetail,
                                              unsigned int timeoutMs) noexcept {
    return dumpExport(handle, fileName, errorDetail, timeoutMs, DumpStore::EventLog);
}

CYNOR_API int CYNOR_CALL vqQEL412BinToTxt(int handle, const char* binFileName,
                                          const char* textFileName, int* errorDetail,
                                          unsigned int timeoutMs) noexcept {
    // Differs from vqQEL412BinToTxt2 in the LineForm alone; the name checks and their order are
    // the same for both.
    return convertExport(handle, binFileName, textFileName, errorDetail, timeoutMs,
                         LineForm::Plain);
}

CYNOR_API int CYNOR_CALL vqQEL412BinToTxt2(int handle, const char* binFileName,
                                           const char* textFileName, int* errorDetail,
                                           unsigned int timeoutMs) noexcept {
    return convertExport(handle, binFileName, textFileName, errorDetail, timeoutMs,
                         LineForm::WithValue);
}

}  // extern "C"
