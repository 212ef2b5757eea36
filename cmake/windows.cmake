# The Windows DLL: cynor.dll with exactly the names of its module-definition file, the C and
# C++ runtimes linked in (no mingw runtime DLL at load time), an import library for hosts
# that link against it, and the Windows test programs run under Wine.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CYNOR_WINDOWS_ARCH x86)
else()
  set(CYNOR_WINDOWS_ARCH x64)
endif()
set(CYNOR_DEF_FILE ${CYNOR_GENERATED_DIR}/cynor-${CYNOR_WINDOWS_ARCH}.def)
set(CYNOR_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

target_sources(cynor PRIVATE ${CYNOR_DEF_FILE})
target_link_libraries(cynor PRIVATE ws2_32)
# The .def file alone names the exports: no automatic export of every global symbol.
target_link_options(cynor PRIVATE ${CYNOR_STATIC_RUNTIME} -Wl,--exclude-all-symbols)
set_target_properties(cynor PROPERTIES
  PREFIX ""
  OUTPUT_NAME cynor
  IMPORT_PREFIX lib
  IMPORT_SUFFIX .dll.a
  LINK_DEPENDS ${CYNOR_DEF_FILE})

# The import library: hosts compiled with the header call the functions by their decorated
# __stdcall symbols, which this library maps onto the plain export names.
set(CYNOR_IMPORT_DEF ${CYNOR_GENERATED_DIR}/cynor-${CYNOR_WINDOWS_ARCH}-import.def)
set(CYNOR_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/lib/libcynor.dll.a)
# x86: the decorated symbols import the plain names; x64 names carry no decoration.
set(CYNOR_IMPORT_KILL_AT "")
if(CYNOR_WINDOWS_ARCH STREQUAL x86)
  set(CYNOR_IMPORT_KILL_AT --kill-at)
endif()
add_custom_command(TARGET cynor POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} --input-def ${CYNOR_IMPORT_DEF} --dllname cynor.dll
          --output-lib ${CYNOR_IMPORT_LIBRARY} ${CYNOR_IMPORT_KILL_AT}
  COMMENT "Import library for cynor.dll"
  VERBATIM)

# ---- Windows test programs ---------------------------------------------------------------------

set(CYNOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(CYNOR_BUILD_TESTS AND EXISTS ${CYNOR_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest is built with its own warning settings, not the library's.
  get_directory_property(CYNOR_SAVED_COMPILE_OPTIONS COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${CYNOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${CYNOR_SAVED_COMPILE_OPTIONS}")

  # The export names the DLL must have, compiled into the test program.
  file(STRINGS ${CYNOR_GENERATED_DIR}/exports-${CYNOR_WINDOWS_ARCH}.txt CYNOR_EXPORT_NAMES)
  set(CYNOR_EXPORT_TABLE "")
  foreach(name ${CYNOR_EXPORT_NAMES})
    string(APPEND CYNOR_EXPORT_TABLE "    \"${name}\",\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/generated/export_names.inc.tmp "${CYNOR_EXPORT_TABLE}")
  configure_file(${CMAKE_BINARY_DIR}/generated/export_names.inc.tmp
                 ${CMAKE_BINARY_DIR}/generated/export_names.inc COPYONLY)

  # How the tests call the sample members under the Windows C++ names of this architecture.
  if(CYNOR_WINDOWS_ARCH STREQUAL x86)
    set(CYNOR_TEST_MEMBER_CALL "__attribute__((thiscall))")
  else()
    set(CYNOR_TEST_MEMBER_CALL "")
  endif()
  set(CYNOR_TEST_MEMBER_DEFINITIONS "CYNOR_TEST_MEMBER_CALL=${CYNOR_TEST_MEMBER_CALL}"
    CYNOR_TEST_CTOR_SUFFIX="${CYNOR_MSVC_CTOR_SUFFIX_${CYNOR_WINDOWS_ARCH}}"
    CYNOR_TEST_ASSIGN_SUFFIX="${CYNOR_MSVC_ASSIGN_SUFFIX_${CYNOR_WINDOWS_ARCH}}")

  file(GLOB CYNOR_WIN32_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*_test.cpp)
  file(GLOB CYNOR_WIN32_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/support/*.cpp)
  # The byte and record builders of tests/support are plain C++ (the record builders take the
  # packed time layout from src/frame) and serve these programs too.
  list(APPEND CYNOR_WIN32_TEST_SUPPORT
    ${CMAKE_SOURCE_DIR}/tests/support/bytes.cpp ${CMAKE_SOURCE_DIR}/tests/support/records.cpp)
  foreach(source ${CYNOR_WIN32_TESTS})
    get_filename_component(name ${source} NAME_WE)
    add_executable(win_${name} ${source} ${CYNOR_WIN32_TEST_SUPPORT})
    target_include_directories(win_${name} PRIVATE ${CMAKE_SOURCE_DIR}/include
      ${CMAKE_SOURCE_DIR}/tests/win32 ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/generated)
    target_compile_definitions(win_${name} PRIVATE ${CYNOR_TEST_MEMBER_DEFINITIONS})
    target_link_libraries(win_${name} PRIVATE gtest gtest_main ws2_32 cynor_util cynor_frame_layout)
    target_link_options(win_${name} PRIVATE ${CYNOR_STATIC_RUNTIME})
    # The test programs load the DLL themselves; build it with them.
    add_dependencies(win_${name} cynor)
  endforeach()

  # A host linked against the import library, to show that it resolves at load time.
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/win32/linked_host.c AND DEFINED CYNOR_IMPORT_LIBRARY)
    add_executable(win_linked_host ${CMAKE_SOURCE_DIR}/tests/win32/linked_host.c)
    target_include_directories(win_linked_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
    target_link_libraries(win_linked_host PRIVATE ${CYNOR_IMPORT_LIBRARY})
    target_link_options(win_linked_host PRIVATE ${CYNOR_STATIC_RUNTIME})
    add_dependencies(win_linked_host cynor)
  endif()
endif()

# Installed with the DLL: the module-definition file MSVC hosts turn into an import library
# (lib /def:cynor.def /machine:x86 or x64).
install(FILES ${CYNOR_IMPORT_DEF} DESTINATION lib RENAME cynor.def)
