"""The ctypes types of the exports' pointer and callback parameters."""

import sys
from ctypes import POINTER, c_char, c_int, c_ubyte, c_ulonglong, c_void_p

# unsigned char* and const unsigned char*: byte buffers, passed as (c_ubyte * n) arrays.
BYTES = POINTER(c_ubyte)
# char*: a text buffer the library writes, passed as a create_string_buffer().
CHAR_OUT = POINTER(c_char)
# int*: an integer the library reads or writes, passed as byref(c_int()).
INT_OUT = POINTER(c_int)

# CYNORTraceCallback: void (context, handle, direction, bytes, length, timeMicroseconds), and
# CYNORDumpBlockCallback: int (context, bytes, length), with the library's calling convention
# (__stdcall in the 32-bit Windows DLL).
if sys.platform == "win32":
    from ctypes import WINFUNCTYPE

    TraceCallback = WINFUNCTYPE(None, c_void_p, c_int, c_int, BYTES, c_int, c_ulonglong)
    DumpBlockCallback = WINFUNCTYPE(c_int, c_void_p, BYTES, c_int)
else:
    from ctypes import CFUNCTYPE

    TraceCallback = CFUNCTYPE(None, c_void_p, c_int, c_int, BYTES, c_int, c_ulonglong)
    DumpBlockCallback = CFUNCTYPE(c_int, c_void_p, BYTES, c_int)
