# The Wireshark dissector's test (label wireshark): captures recorded from a short tour of the
# simulator (through the Python package's trace and with the cynor tool's --trace-pcap), read
# by Debian's tshark with tools/wireshark/cynor.lua. It runs with the Python tests' interpreter
# and helpers (cmake/python.cmake).
if(CYNOR_PYTHON_TESTS)
  find_program(CYNOR_TSHARK tshark)
  if(NOT CYNOR_TSHARK)
    message(STATUS "tshark not found: the Wireshark dissector's test is skipped")
  else()
    add_test(NAME wireshark_dissector
      COMMAND ${CYNOR_PYTHON} -m pytest -q -p no:cacheprovider tests
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools/wireshark)
    set_tests_properties(wireshark_dissector PROPERTIES LABELS wireshark TIMEOUT 120
      ENVIRONMENT "${CYNOR_PYTHON_TEST_ENVIRONMENT}")
  endif()
  if(NOT CYNOR_MYPY_MISSING)
    add_test(NAME wireshark_mypy_strict
      COMMAND ${CYNOR_PYTHON} -m mypy --strict --cache-dir ${CMAKE_BINARY_DIR}/mypy-cache-wireshark
        tests
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools/wireshark)
    set_tests_properties(wireshark_mypy_strict PROPERTIES LABELS wireshark TIMEOUT 300
      ENVIRONMENT "MYPYPATH=${CMAKE_SOURCE_DIR}/bindings/python:${CMAKE_SOURCE_DIR}/bindings/python/tests")
  endif()
endif()
