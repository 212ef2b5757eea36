# Cross-compiles the 32-bit Windows DLL with mingw-w64 (i686).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CYNOR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
