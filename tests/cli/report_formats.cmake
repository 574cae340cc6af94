# The report formats are one list: the program's table of them is what
# --help and the usage error name and what the installed CMake helper
# takes, in the same order; and the helper gives each report file an
# extension that fits what normcheck writes in that format.
#   cmake -DPROG=<normcheck> [-DEMU=<runner>] -DBUILD=<build folder>
#         -DPACKAGE=<the CMake package's folder in the prefix> -DLOG=<a passing log>
#         -DWORK=<folder of its own> -P report_formats.cmake
cmake_minimum_required(VERSION 3.20)

function(fail why)
  message(FATAL_ERROR "report formats: ${why}")
endfunction()

# normcheck's standard output, standard error and exit status, with the
# CR LF line ends of Windows as LF.
function(normcheck out err rc)
  execute_process(COMMAND ${EMU} ${PROG} ${ARGN}
    OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE r)
  string(REPLACE "\r\n" "\n" o "${o}")
  string(REPLACE "\r\n" "\n" e "${e}")
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

normcheck(help err rc --help)
if(NOT help MATCHES "\n +report line: ([^\n]*)\n")
  fail("--help lists no formats:\n${help}")
endif()
set(from_help "${CMAKE_MATCH_1}")

normcheck(out usage rc --report=no-such-format "${LOG}")
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT usage MATCHES
   "^normcheck: --report: unknown format 'no-such-format' \\(([^)]*)\\)\nusage: ")
  fail("the usage error of an unknown format, exit status ${rc}: [${usage}]")
endif()
set(from_usage "${CMAKE_MATCH_1}")

# The helper as the package installs it.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix"
  OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cmake --install ${BUILD} ended with ${rc}")
endif()
include("${WORK}/prefix/${PACKAGE}/normcheckTest.cmake")
_normcheck_report_formats(from_helper)

if(NOT from_help STREQUAL from_usage OR NOT from_help STREQUAL from_helper)
  fail("--help lists [${from_help}], the usage error [${from_usage}], "
    "the CMake helper [${from_helper}]")
endif()

# How a report file of each extension starts.
set(start_txt "^normcheck: ")
set(start_json "^{\"log\": ")
set(start_xml "^<\\?xml version=")
set(start_tap "^TAP version 13\n")
set(start_html "^<!DOCTYPE html>\n")
set(start_github "^::(error|warning|notice) ")
foreach(format IN LISTS NORMCHECK_REPORT_FORMATS)
  set(ext "${NORMCHECK_REPORT_EXTENSION_${format}}")
  if(NOT DEFINED start_${ext})
    fail("${format}: no start known of a .${ext} file: add it above")
  endif()
  set(file "${WORK}/report.${ext}")
  normcheck(out err rc "--report=${format}" "--output=${file}" "${LOG}")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "1\n" OR NOT err STREQUAL "")
    fail("--report=${format}: exit status ${rc}, standard output [${out}], "
      "standard error [${err}]")
  endif()
  file(READ "${file}" head LIMIT 64)
  if(NOT head MATCHES "${start_${ext}}")
    fail("the ${format} report in a .${ext} file starts [${head}]")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
