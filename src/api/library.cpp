// Exports about the library itself: result meanings, the last failure's cause, the version.
#include "common/last_error.h"
#include "common/result_text.h"
#include "cynor.h"

extern "C" {

CYNOR_API const char* CYNOR_CALL CYNORResultText(int code) noexcept {
    return cynor::resultMeaning(code);
}

// Reading the text is not an export call of its own: it neither clears nor sets it.
CYNOR_API const char* CYNOR_CALL CYNORLastErrorText(void) noexcept {
    return cynor::lastErrorText();
}

CYNOR_API const char* CYNOR_CALL CYNORVersion(void) noexcept { return CYNOR_VERSION_STRING; }

}  // extern "C"
