// How a Windows C++ compiler passes `this` to a member function, for the library's own
// definitions of exported members: in ECX on x86 (thiscall), in the first argument register on
// x64, whose one calling convention needs no attribute.
#pragma once

#if defined(_WIN64)
#define CYNOR_MEMBER_CALL
#else
#define CYNOR_MEMBER_CALL __attribute__((thiscall))
#endif
