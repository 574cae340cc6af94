# Runs one test of normcheck_add_test(): the solver, then normcheck on its log.
#   cmake -DNAME=<test> -DNORMCHECK=<program> -DLOG=<file> -DSOLVER=<command list>
#         [-DARGS=<normcheck options>] [-DREPORT=<format> -DREPORT_EXTENSION=<ext>]
#         -P normcheckRunTest.cmake
# A failure ends in the line "normcheck_add_test: <test> FAILED ...", which
# the test's FAIL_REGULAR_EXPRESSION turns into CTest's verdict.
cmake_minimum_required(VERSION 3.20)

# Lines for the test's output, as they are: message() without a mode
# neither wraps nor indents.
function(nc_say text)
  message(NOTICE "${text}")
endfunction()

function(nc_fail why)
  nc_say("normcheck_add_test: ${NAME} FAILED: ${why}; log: ${LOG}")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
    cmake_language(EXIT 1)
  endif()
endfunction()

# The last lines of the log, read from its end, so that a log of any size
# costs no more than its tail.
function(nc_tail lines out)
  file(SIZE "${LOG}" size)
  set(from 0)
  if(size GREATER 65536)
    math(EXPR from "${size} - 65536")
  endif()
  file(READ "${LOG}" text OFFSET ${from})
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(pos 0)
  foreach(i RANGE 1 ${lines})
    string(FIND "${text}" "\n" pos REVERSE)
    if(pos LESS 0)
      break()
    endif()
    string(SUBSTRING "${text}" ${pos} -1 kept)
    string(SUBSTRING "${text}" 0 ${pos} text)
    set(tail "${kept}${tail}")
  endforeach()
  if(pos LESS 0 AND from EQUAL 0)
    set(tail "\n${text}${tail}")
  endif()
  string(SUBSTRING "${tail}" 1 -1 tail)
  set(${out} "${tail}" PARENT_SCOPE)
endfunction()

# Whether the solver's program can be found at all: the command's first
# word, as a path against the working folder or a name on PATH.
function(nc_findable program out)
  if(program MATCHES "[/\\\\]")
    get_filename_component(path "${program}" ABSOLUTE)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  else()
    find_program(nc_program_path "${program}" NO_CACHE)
    if(nc_program_path)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# CTest measurements, for CDash to plot: from the summary of normcheck's
# JSON report on the whole log, whatever the test's own options.
function(nc_measure)
  set(json "${LOG}.measure.json")
  execute_process(COMMAND "${NORMCHECK}" --all --report=json "--output=${json}" "${LOG}"
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS "${json}")
    return()
  endif()
  file(READ "${json}" text)
  file(REMOVE "${json}")
  foreach(m "cases;cases" "failures;failed" "worst margin;worst_margin" "CPU time;cpu")
    list(GET m 0 name)
    list(GET m 1 key)
    string(JSON value ERROR_VARIABLE error GET "${text}" summary ${key})
    # A number; null where the log has no such figure.
    if(NOT error AND value MATCHES "^[-+.0-9eE]+$")
      nc_measurement("${name}" "${value}")
    endif()
  endforeach()
endfunction()

function(nc_measurement name value)
  nc_say("<CTestMeasurement type=\"numeric/double\" name=\"${name}\">${value}</CTestMeasurement>")
endfunction()

get_filename_component(dir "${LOG}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${SOLVER} OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}" RESULT_VARIABLE solver)
if(NOT solver STREQUAL "0")
  list(GET SOLVER 0 program)
  nc_findable("${program}" findable)
  if(NOT findable)
    nc_fail("cannot start the solver ${program}: no such program")
    return()
  endif()
  # A number is the solver's exit status, else the system says why it
  # ended: a signal, or why it could not be started.
  if(solver MATCHES "^[0-9]+$")
    set(solver "ended with exit status ${solver}")
  else()
    set(solver "failed: ${solver}")
  endif()
  nc_tail(20 tail)
  if(tail STREQUAL "")
    nc_say("normcheck_add_test: the solver ${program} ${solver}; its log is empty")
  else()
    nc_say("normcheck_add_test: the solver ${program} ${solver}; the last lines of its log:")
    nc_say("${tail}")
  endif()
endif()

set(report)
if(REPORT)
  get_filename_component(stem "${LOG}" NAME_WLE)
  set(report_file "${dir}/${stem}.${REPORT_EXTENSION}")
  set(report "--report=${REPORT}" "--output=${report_file}")
endif()
execute_process(COMMAND "${NORMCHECK}" ${ARGS} ${report} "${LOG}"
  OUTPUT_VARIABLE verdict ERROR_VARIABLE messages RESULT_VARIABLE status)
if(NOT messages STREQUAL "")
  # Each message on a line of its own, as normcheck wrote it.
  string(REGEX REPLACE "([^\n])$" "\\1\n" messages "${messages}")
  string(REGEX REPLACE "\n$" "" messages "${messages}")
  nc_say("${messages}")
endif()
if(REPORT)
  nc_say("normcheck_add_test: ${REPORT} report: ${report_file}")
endif()

nc_measure()

if(NOT solver STREQUAL "0")
  nc_fail("the solver ${solver}")
elseif(NOT status STREQUAL "0")
  string(STRIP "${verdict}" verdict)
  nc_fail("normcheck ended with exit status ${status}, verdict ${verdict}")
else()
  nc_say("normcheck_add_test: every test case passed; log: ${LOG}")
endif()
