# What both mingw-w64 toolchains share, for the triplet CYNOR_MINGW_TRIPLET. The posix thread
# model gives the C++ runtime its threads and mutexes; the runtimes are linked statically
# (cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${CYNOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CYNOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CYNOR_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${CYNOR_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${CYNOR_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${CYNOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
