# Declares test suites: one executable per test file, each suite's tests discovered by CTest.
#
# cynor_add_suites(PREFIX it LABEL integration SOURCES files... LINK libraries...
#                  [TIMEOUT seconds] [TSAN regex] [DEPENDS targets...] [INCLUDES dirs...]
#                  [DEFINITIONS definitions...] [PACINGS regex])
#
# PACINGS: the tests of the files whose path matches the regex are registered a second time to
# run under reply pacing: named "reply:" and the test's name, labelled LABEL-reply, with the
# environment variable CYNOR_TEST_PACING=reply, which the shared session fixtures read.
#
# A ThreadSanitizer build (CYNOR_TSAN) builds only the suites that name a TSAN regex, and of
# those only the files whose path matches it; `--target tsan_suites` builds them all.
if(CYNOR_TSAN AND NOT TARGET tsan_suites)
  add_custom_target(tsan_suites)
endif()

function(cynor_add_suites)
  cmake_parse_arguments(S "" "PREFIX;LABEL;TIMEOUT;TSAN;PACINGS"
    "SOURCES;LINK;DEPENDS;INCLUDES;DEFINITIONS" ${ARGN})
  set(sources ${S_SOURCES})
  if(CYNOR_TSAN)
    if(NOT S_TSAN)
      return()
    endif()
    list(FILTER sources INCLUDE REGEX "${S_TSAN}")
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 300)
  endif()
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    set(target ${S_PREFIX}_${name})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE ${S_LINK})
    target_compile_options(${target} PRIVATE ${CYNOR_TEST_WARNING_OPTIONS})
    if(S_INCLUDES)
      target_include_directories(${target} PRIVATE ${S_INCLUDES})
    endif()
    if(S_DEFINITIONS)
      target_compile_definitions(${target} PRIVATE ${S_DEFINITIONS})
    endif()
    if(S_DEPENDS)
      add_dependencies(${target} ${S_DEPENDS})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${S_LABEL} TIMEOUT ${S_TIMEOUT})
    if(S_PACINGS AND source MATCHES "${S_PACINGS}")
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "reply:"
        PROPERTIES LABELS ${S_LABEL}-reply TIMEOUT ${S_TIMEOUT}
        ENVIRONMENT CYNOR_TEST_PACING=reply)
    endif()
    if(CYNOR_TSAN)
      add_dependencies(tsan_suites ${target} ${S_DEPENDS})
    endif()
  endforeach()
endfunction()
