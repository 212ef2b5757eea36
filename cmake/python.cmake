# The Python package's tests (label python): pytest against the built library and cynor-sim,
# one CTest test per test file so that they run in parallel, and mypy --strict over the package,
# and its tests. They run with Debian's interpreter (CYNOR_PYTHON), which
# sees Debian's pytest, mypy and setuptools; a sanitizer or fuzz build leaves them out, since an
# instrumented library cannot be loaded into a plain interpreter. cmake/wireshark.cmake uses
# CYNOR_PYTHON_TESTS, CYNOR_PYTHON_TEST_ENVIRONMENT and CYNOR_MYPY_MISSING.
set(CYNOR_PYTHON /usr/bin/python3 CACHE FILEPATH "Debian's Python interpreter for the Python tests")
set(CYNOR_PYTHON_TESTS OFF)

if(CYNOR_BUILD_TESTS AND NOT WIN32 AND TARGET cynor-sim AND NOT CYNOR_SANITIZE AND NOT CYNOR_TSAN
   AND NOT CYNOR_FUZZ)
  execute_process(COMMAND ${CYNOR_PYTHON} -c "import pytest"
    RESULT_VARIABLE CYNOR_PYTEST_MISSING OUTPUT_QUIET ERROR_QUIET)
  if(CYNOR_PYTEST_MISSING)
    message(STATUS "python3-pytest not found for ${CYNOR_PYTHON}: the Python tests are skipped")
  else()
    set(CYNOR_PYTHON_TESTS ON)
  endif()
endif()

if(CYNOR_PYTHON_TESTS)
  set(CYNOR_PYTHON_DIR ${CMAKE_SOURCE_DIR}/bindings/python)
  # The tests are given the built programs by path; nothing is written into the source tree.
  set(CYNOR_PYTHON_TEST_ENVIRONMENT
    CYNOR_LIBRARY=$<TARGET_FILE:cynor>
    CYNOR_SIM=$<TARGET_FILE:cynor-sim>
    PYTHONDONTWRITEBYTECODE=1)
  if(TARGET cynor_tool)
    list(APPEND CYNOR_PYTHON_TEST_ENVIRONMENT CYNOR_TOOL=$<TARGET_FILE:cynor_tool>)
  endif()
  file(GLOB CYNOR_PYTHON_TEST_FILES CONFIGURE_DEPENDS ${CYNOR_PYTHON_DIR}/tests/test_*.py)
  foreach(test ${CYNOR_PYTHON_TEST_FILES})
    get_filename_component(name ${test} NAME_WE)
    add_test(NAME python_${name}
      COMMAND ${CYNOR_PYTHON} -m pytest -q -p no:cacheprovider ${test}
      WORKING_DIRECTORY ${CYNOR_PYTHON_DIR})
    set_tests_properties(python_${name} PROPERTIES LABELS python TIMEOUT 120
      ENVIRONMENT "${CYNOR_PYTHON_TEST_ENVIRONMENT}")
  endforeach()

  execute_process(COMMAND ${CYNOR_PYTHON} -m mypy --version
    RESULT_VARIABLE CYNOR_MYPY_MISSING OUTPUT_QUIET ERROR_QUIET)
  if(CYNOR_MYPY_MISSING)
    message(STATUS "mypy not found for ${CYNOR_PYTHON}: the Python type check is skipped")
  else()
    add_test(NAME python_mypy_strict
      COMMAND ${CYNOR_PYTHON} -m mypy --strict --cache-dir ${CMAKE_BINARY_DIR}/mypy-cache
        cynor tests tools
      WORKING_DIRECTORY ${CYNOR_PYTHON_DIR})
    set_tests_properties(python_mypy_strict PROPERTIES LABELS python TIMEOUT 300)
  endif()
endif()
