// The constructors of the sample classes as a Windows C++ compiler calls them: this in ECX on
// x86 (thiscall) or in the first argument register on x64, and this returned in EAX/RAX. The
// GCC constructors return nothing, so the exported constructor names point here instead.
#include <new>

#include "cynor.h"

#if defined(_WIN64)
#define CYNOR_MEMBER_CALL
#else
#define CYNOR_MEMBER_CALL __attribute__((thiscall))
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall on a free function

extern "C" void* CYNOR_MEMBER_CALL cynorConstructCCYNOR(void* self) { return new (self) CCYNOR(); }

extern "C" void* CYNOR_MEMBER_CALL cynorConstructCQEL4(void* self) { return new (self) CQEL4(); }

#pragma GCC diagnostic pop
