// Dumps of a GCU-addressed terminal's stores to files or to a host's callback, and the text
// conversion of dumped record files. A missing file name or callback, or a store kind that names
// no store, is refused with 1001 before anything is sent or opened.
#include "api/boundary.h"
#include "common/arguments.h"
#include "common/last_error.h"
#include "cynor.h"
#include "gcu/bin_to_text.h"
#include "gcu/dump_to_callback.h"
#include "gcu/dump_to_file.h"

namespace {

using cynor::gcu::Call;
using cynor::gcu::DumpStore;
using cynor::gcu::LineForm;

constexpr int kBadArgument = CYNOR_E_STATUS1_OR_BAD_NAME;
constexpr int kLongestName = static_cast<int>(cynor::gcu::kMaxNameLength);

Call callOf(int handle, int* errorDetail, unsigned int timeoutMs) {
    return Call{handle, cynor::IntOutput(errorDetail), timeoutMs};
}

int refuseMissingFileNames(const char* binFileName, const char* textFileName) {
    if (binFileName == nullptr) {
        return cynor::refuseNull("binFileName");
    }
    if (textFileName == nullptr) {
        return cynor::refuseNull("textFileName");
    }
    return CYNOR_OK;
}

int dumpExport(int handle, const char* fileName, int* errorDetail, unsigned int timeoutMs,
               DumpStore store) noexcept {
    return cynor::api::guarded([&] {
        if (fileName == nullptr) {
            return cynor::refuseNull("fileName");
        }
        return cynor::gcu::dumpToFile(callOf(handle, errorDetail, timeoutMs), store, fileName);
    });
}

// The store a kind names: one of the three the terminals keep.
bool storeOfKind(int kind, DumpStore& store) {
    switch (kind) {
        case CYNOR_DUMP_LEGAL_CARDS:
        case CYNOR_DUMP_FILE:
        case CYNOR_DUMP_EVENT_LOG:
            store = static_cast<DumpStore>(kind);
            return true;
        default:
            return false;
    }
}

int dumpToCallbackExport(int handle, int kind, CYNORDumpBlockCallback callback, void* context,
                         int* errorDetail, unsigned int timeoutMs) noexcept {
    return cynor::api::guarded([&] {
        DumpStore store{};
        if (!storeOfKind(kind, store)) {
            cynor::noteCause(kBadArgument, "`kind` %d names no store (1 to 3)", kind);
            return kBadArgument;
        }
        if (callback == nullptr) {
            return cynor::refuseNull("callback");
        }
        return cynor::gcu::dumpToCallback(callOf(handle, errorDetail, timeoutMs), store,
                                          {.function = callback, .context = context});
    });
}

// The conversions take the caller's time-out and do not use it: the parameter read that
// gives the record size always waits 5000 ms.
int convertExport(int handle, const char* binFileName, const char* textFileName, int* errorDetail,
                  unsigned int timeoutMs, LineForm form) noexcept {
    return cynor::api::guarded([&] {
        if (const int refused = refuseMissingFileNames(binFileName, textFileName);
            refused != CYNOR_OK) {
            return refused;
        }
        return cynor::gcu::convertToText(callOf(handle, errorDetail, timeoutMs), binFileName,
                                         textFileName, form);
    });
}

// The conversion with the name length given: no terminal is asked. nameLength 0 to 255 and
// withValue 0 or 1, anything else is refused with 1001 before a file is touched.
int convertFileExport(const char* binFileName, const char* textFileName, int nameLength,
                      int withValue) noexcept {
    return cynor::api::guarded([&] {
        if (const int refused = refuseMissingFileNames(binFileName, textFileName);
            refused != CYNOR_OK) {
            return refused;
        }
        if (nameLength < 0 || nameLength > kLongestName) {
            cynor::noteCause(kBadArgument, "`nameLength` %d is not 0 to %d", nameLength,
                             kLongestName);
            return kBadArgument;
        }
        if (withValue != 0 && withValue != 1) {
            cynor::noteCause(kBadArgument, "`withValue` %d is neither 0 nor 1", withValue);
            return kBadArgument;
        }
        return cynor::gcu::convertFile(binFileName, textFileName,
                                       static_cast<std::size_t>(nameLength),
                                       withValue == 1 ? LineForm::WithValue : LineForm::Plain);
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

CYNOR_API int CYNOR_CALL CYNORDumpStore(int handle, int kind, CYNORDumpBlockCallback callback,
                                        void* context, int* errorDetail,
                                        unsigned int timeoutMs) noexcept {
    return dumpToCallbackExport(handle, kind, callback, context, errorDetail, timeoutMs);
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

CYNOR_API int CYNOR_CALL CYNORBinToText(const char* binFileName, const char* textFileName,
                                        int nameLength, int withValue) noexcept {
    return convertFileExport(binFileName, textFileName, nameLength, withValue);
}

}  // extern "C"
