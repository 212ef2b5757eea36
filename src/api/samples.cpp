// Sample exports with no behaviour of their own.
#include "cynor.h"

extern "C" {

CYNOR_API int nCYNOR = 0;
CYNOR_API int nQEL4 = 0;

CYNOR_API int CYNOR_CALL fnCYNOR(void) noexcept { return 42; }
CYNOR_API int CYNOR_CALL fnQEL4(void) noexcept { return 42; }

}  // extern "C"

CCYNOR::CCYNOR() = default;
CCYNOR& CCYNOR::operator=(const CCYNOR&) { return *this; }

CQEL4::CQEL4() = default;
CQEL4& CQEL4::operator=(const CQEL4&) { return *this; }
