# Writes every export list of the library from the one export table (src/api/exports.inc):
#
#   generated/cynor-x86.def, cynor-x64.def                 module-definition files of the DLLs
#   generated/cynor-x86-import.def, cynor-x64-import.def   definitions of their import libraries
#   generated/cynor.map                                    ELF version script of libcynor.so
#   generated/exports-x86.txt, exports-x64.txt             names each DLL must export, sorted
#
# and checks that the table and include/cynor.h name the same functions. The signatures
# themselves are compared with the header's by src/api/export_check.cpp at compile time.
#
# cynor_generate_exports(<table> <header> <output folder>)

# The suffixes a Windows C++ compiler gives the constructor and the assignment operator of an
# empty class, per architecture: the one place these names are spelled (the DLLs' .def files and
# the Windows tests take them from here).
set(CYNOR_MSVC_CTOR_SUFFIX_x86 "@@QAE@XZ")
set(CYNOR_MSVC_ASSIGN_SUFFIX_x86 "@@QAEAAV0@ABV0@@Z")
set(CYNOR_MSVC_CTOR_SUFFIX_x64 "@@QEAA@XZ")
set(CYNOR_MSVC_ASSIGN_SUFFIX_x64 "@@QEAAAEAV0@AEBV0@@Z")

# The C++ names a Windows compiler gives the members of an empty sample class, and the names
# GCC gives them (the targets the .def files map them to).
function(_cynor_sample_class_names class arch out_ctor out_assign)
  set(${out_ctor} "??0${class}${CYNOR_MSVC_CTOR_SUFFIX_${arch}}" PARENT_SCOPE)
  set(${out_assign} "??4${class}${CYNOR_MSVC_ASSIGN_SUFFIX_${arch}}" PARENT_SCOPE)
endfunction()

function(_cynor_gcc_member_names class out_ctor out_assign)
  string(LENGTH "${class}" length)
  set(${out_ctor} "_ZN${length}${class}C1Ev" PARENT_SCOPE)
  set(${out_assign} "_ZN${length}${class}aSERKS_" PARENT_SCOPE)
endfunction()

# Bytes of arguments a 32-bit __stdcall function removes: 4 per parameter (the compile-time
# check makes sure each parameter is one 32-bit word).
function(_cynor_stdcall_bytes parameters out)
  string(STRIP "${parameters}" parameters)
  if(parameters STREQUAL "" OR parameters STREQUAL "void")
    set(${out} 0 PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "[^,]" "" commas "${parameters}")
  string(LENGTH "${commas}" count)
  math(EXPR bytes "(${count} + 1) * 4")
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

# Writes content to path only when it differs, so that targets depending on it do not relink
# at every configure.
function(_cynor_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" current)
    if(current STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

function(cynor_generate_exports table header output)
  file(READ "${table}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "[\r\n\t]+" " " text "${text}")
  string(REGEX MATCHALL
    "CYNOR_(FUNCTION|DECORATED)\\([^,()]+,[ ]*[A-Za-z0-9_]+,[ ]*\\([^()]*\\)[ ]*\\)|CYNOR_DATA\\([^,()]+,[ ]*[A-Za-z0-9_]+[ ]*\\)|CYNOR_SAMPLE_CLASS\\([ ]*[A-Za-z0-9_]+[ ]*\\)"
    entries "${text}")

  set(x86_def "; Exports of the 32-bit cynor.dll, written from src/api/exports.inc: plain names for the\n; __stdcall functions, the decorated ones, the sample data and the sample classes under the\n; names a Windows C++ compiler gives them.\nLIBRARY cynor.dll\nEXPORTS\n")
  set(x64_def "; Exports of the 64-bit cynor.dll, written from src/api/exports.inc: the same names as the\n; 32-bit DLL, the sample data, and the sample classes under the names a 64-bit Windows C++\n; compiler gives them.\nLIBRARY cynor.dll\nEXPORTS\n")
  set(x86_import "; Import library of the 32-bit cynor.dll, written from src/api/exports.inc: the symbols a\n; host compiled with cynor.h refers to, each followed by the name the DLL exports it under.\nLIBRARY cynor.dll\nEXPORTS\n")
  set(x64_import "; Import library of the 64-bit cynor.dll, written from src/api/exports.inc.\nLIBRARY cynor.dll\nEXPORTS\n")
  set(c_names "")
  set(classes "")
  set(x86_names "")
  set(x64_names "")
  set(table_functions "")

  foreach(entry ${entries})
    if(entry MATCHES "^CYNOR_(FUNCTION|DECORATED)\\([^,]+,[ ]*([A-Za-z0-9_]+),[ ]*\\(([^()]*)\\)")
      set(kind ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      _cynor_stdcall_bytes("${CMAKE_MATCH_3}" bytes)
      list(APPEND table_functions ${name})
      list(APPEND c_names ${name})
      if(kind STREQUAL FUNCTION)
        string(APPEND x86_def "    ${name} = ${name}@${bytes}\n")
        string(APPEND x64_def "    ${name}\n")
        string(APPEND x86_import "    ${name}@${bytes}\n")
        string(APPEND x64_import "    ${name}\n")
        list(APPEND x86_names ${name})
        list(APPEND x64_names ${name})
      else()
        set(decorated "_${name}@${bytes}")
        string(APPEND x86_def "    ${decorated} = ${name}@${bytes}\n")
        string(APPEND x64_def "    ${decorated} = ${name}\n")
        string(APPEND x86_import "    ${name}@${bytes} == ${decorated}\n")
        string(APPEND x64_import "    ${name} == ${decorated}\n")
        list(APPEND x86_names ${decorated})
        list(APPEND x64_names ${decorated})
      endif()
    elseif(entry MATCHES "^CYNOR_DATA\\([^,]+,[ ]*([A-Za-z0-9_]+)")
      set(name ${CMAKE_MATCH_1})
      list(APPEND c_names ${name})
      foreach(def x86_def x64_def x86_import x64_import)
        string(APPEND ${def} "    ${name} DATA\n")
      endforeach()
      list(APPEND x86_names ${name})
      list(APPEND x64_names ${name})
    elseif(entry MATCHES "^CYNOR_SAMPLE_CLASS\\([ ]*([A-Za-z0-9_]+)")
      set(class ${CMAKE_MATCH_1})
      list(APPEND classes ${class})
      _cynor_gcc_member_names(${class} gcc_ctor gcc_assign)
      foreach(arch x86 x64)
        _cynor_sample_class_names(${class} ${arch} ctor assign)
        # The constructor goes to a wrapper that returns this, as Windows callers expect.
        string(APPEND ${arch}_def "    ${ctor} = cynorConstruct${class}\n")
        string(APPEND ${arch}_def "    ${assign} = ${gcc_assign}\n")
        string(APPEND ${arch}_import "    ${gcc_ctor} == ${ctor}\n")
        string(APPEND ${arch}_import "    ${gcc_assign} == ${assign}\n")
        list(APPEND ${arch}_names "${ctor}" "${assign}")
      endforeach()
    endif()
  endforeach()

  # The header declares exactly the table's functions.
  file(READ "${header}" header_text)
  string(REGEX MATCHALL "CYNOR_CALL[ \t\r\n]+[A-Za-z0-9_]+[ \t\r\n]*\\(" declarations
    "${header_text}")
  set(header_functions "")
  foreach(declaration ${declarations})
    string(REGEX REPLACE "CYNOR_CALL[ \t\r\n]+([A-Za-z0-9_]+).*" "\\1" name "${declaration}")
    list(APPEND header_functions ${name})
  endforeach()
  set(only_in_header ${header_functions})
  list(REMOVE_ITEM only_in_header ${table_functions})
  set(only_in_table ${table_functions})
  list(REMOVE_ITEM only_in_table ${header_functions})
  if(only_in_header OR only_in_table)
    message(FATAL_ERROR "include/cynor.h and src/api/exports.inc disagree: "
      "declared but not in the table: '${only_in_header}'; "
      "in the table but not declared: '${only_in_table}'")
  endif()

  # The ELF version script: the C names exactly, and the sample classes' members.
  set(map "/* The names libcynor.so exports, written from src/api/exports.inc. */\n{\n  global:\n")
  foreach(name ${c_names})
    string(APPEND map "    ${name};\n")
  endforeach()
  string(APPEND map "    extern \"C++\" {\n")
  foreach(class ${classes})
    string(APPEND map "      ${class}::*;\n")
  endforeach()
  string(APPEND map "    };\n  local:\n    *;\n};\n")

  file(MAKE_DIRECTORY "${output}")
  _cynor_write_if_changed("${output}/cynor-x86.def" "${x86_def}")
  _cynor_write_if_changed("${output}/cynor-x64.def" "${x64_def}")
  _cynor_write_if_changed("${output}/cynor-x86-import.def" "${x86_import}")
  _cynor_write_if_changed("${output}/cynor-x64-import.def" "${x64_import}")
  _cynor_write_if_changed("${output}/cynor.map" "${map}")
  foreach(arch x86 x64)
    # Sorted byte-wise, as `LC_ALL=C sort` orders the names read from a DLL.
    list(SORT ${arch}_names COMPARE STRING CASE SENSITIVE)
    list(JOIN ${arch}_names "\n" names)
    _cynor_write_if_changed("${output}/exports-${arch}.txt" "${names}\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}" "${header}")
endfunction()
