// The constructors of the sample classes as a Windows C++ compiler calls them: `this` passed
// as member calls pass it, and returned in EAX/RAX. The GCC constructors return nothing, so the
// exported constructor names point here instead. Built only into the Windows DLL.
#include <new>

#include "api/win32/member_call.h"
#include "cynor.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall on a free function

extern "C" void* CYNOR_MEMBER_CALL cynorConstructCCYNOR(void* self) { return new (self) CCYNOR(); }

extern "C" void* CYNOR_MEMBER_CALL cynorConstructCQEL4(void* self) { return new (self) CQEL4(); }

#pragma GCC diagnostic pop
