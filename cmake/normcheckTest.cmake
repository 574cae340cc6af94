# normcheck_add_test(NAME <name> COMMAND <solver> [<arg>...]
#                    [WORKING_DIRECTORY <dir>] [LOG <file>]
#                    [ARGS <normcheck option>...] [REPORT <format>]
#                    [BASELINE <report.json>] [TIMEOUT <seconds>]
#                    [ATOL <floor>] [TOLERANCES <file>...] [LABEL <text>])
#
# Adds a CTest test that runs the solver, keeps what it writes (standard
# output and standard error) as the log, and passes when normcheck judges
# every test case in it a pass. A solver that exits with a non-zero status
# fails the test too: a crashed run's log is not judged complete. A crash,
# and a log that holds no test case, show the last lines of the log.
#
# normcheck reads the solver's output as it is written (and keeps it in the
# log): a failing case ends normcheck, unless ARGS say --all, and the solver
# meets the closed pipe at its next write. On Linux the solver runs in a
# process group of its own, which is ended (SIGTERM, then SIGKILL) a second
# after normcheck's failing verdict if the solver still runs, and a second
# after the solver ended if a child of it still holds its output open (the
# test then fails); on Windows, as elsewhere without setsid, the solver and
# normcheck are one pipeline of execute_process().
#
# TIMEOUT sets the test's TIMEOUT property; the solver then gets a little
# less (a tenth of it kept back, at least a second and at most ten), so that
# a test that runs out of time still shows the last lines of its log and
# what normcheck had judged. A TIMEOUT set on the test with
# set_tests_properties() in the same directory counts alike.
#
# COMMAND may name an executable target, which stands for the program it
# builds, as in add_test(). LOG defaults to <name>.log; a relative LOG is
# taken against the current binary folder. ARGS go to normcheck before the
# log. REPORT (text, json, junit, tap, html or github) also writes
# normcheck's report beside the log, named as the log with the extension
# .txt, .json, .xml, .tap, .html or .github: the formats and their extensions come from normcheckFormats.cmake,
# which the build made from the program's table of formats. The report
# covers every case in the log (--all), judged under the test's other
# options; the verdict is the test's own. Each run prints CTest
# measurements for CDash: the cases, the failures under the test's options
# (a failing case, with --strict also a case with a finding, and one for a
# log that failed as a whole), the worst margin and the log's CPU time, as
# normcheck wrote them.
#
# BASELINE names an earlier JSON report of normcheck's (a relative path is
# taken against the current source folder), passed on as --baseline: each
# case is compared with its own there, the reports show each case's change,
# and a measurement counts the drifted cases ("drifted"). Under --strict in
# ARGS a drifted or missing case fails the test. A report of one log is the
# baseline of the test's log whatever its path.
#
# Where NORMCHECK_REFRESH_BASELINES is set in the test's environment (to
# anything but 0), as in `NORMCHECK_REFRESH_BASELINES=1 ctest`, the test
# accepts its run as the new baseline: its log is judged without the old
# one, and its JSON report (every case, under ARGS but for --drift and
# --cpu-drift) is written over BASELINE, whole or not at all, as normcheck
# writes every report. The test then says "wrote the baseline FILE" and
# passes as its log does; a solver that did not end well writes none.
#
# LABEL names the run in its reports (--label: a commit, a pipeline, a
# date), so that --trend over the kept JSON reports tells the runs apart;
# without it, NORMCHECK_LABEL in the test's environment does (for
# `NORMCHECK_LABEL=$CI_COMMIT_SHORT_SHA ctest`, which a configured build
# need not know).
#
# ATOL is passed on as --atol, and each of TOLERANCES (a relative path is
# taken against the current source folder) as --tolerances, in order: the
# last file's rule decides, so a platform's file goes after the common one
# (TOLERANCES common.tol ${CMAKE_SYSTEM_PROCESSOR}.tol). A case known to
# fail that fails does not fail the test; one that passes fails it under
# --strict in ARGS. Measurements count both ("xfail", "xpass") where the
# test has TOLERANCES, an unexpected pass under --strict among "failures" too.
#
# A failing test shows normcheck's own messages as normcheck writes them,
# each on a line, then a line naming the log. The verdict reaches CTest by
# the test's FAIL_REGULAR_EXPRESSION, which the helper sets: the failure
# shows without a "CMake Error" around it.

set(_normcheck_run_test "${CMAKE_CURRENT_LIST_DIR}/normcheckRunTest.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/normcheckFormats.cmake")

# At the end of a directory: each helper test's TIMEOUT, however it was set,
# goes to its run in the environment.
function(_normcheck_pass_timeouts)
  get_property(tests DIRECTORY PROPERTY _NORMCHECK_TESTS)
  foreach(test IN LISTS tests)
    get_test_property("${test}" TIMEOUT timeout)
    if(timeout)
      set_property(TEST "${test}" APPEND PROPERTY ENVIRONMENT "NORMCHECK_TEST_TIMEOUT=${timeout}")
    endif()
  endforeach()
endfunction()

# The report formats as prose, "a, b or c", as normcheck lists them.
function(_normcheck_report_formats out)
  list(LENGTH NORMCHECK_REPORT_FORMATS n)
  set(i 0)
  set(text "")
  foreach(format IN LISTS NORMCHECK_REPORT_FORMATS)
    math(EXPR i "${i} + 1")
    if(i EQUAL 1)
      set(text "${format}")
    elseif(i EQUAL n)
      string(APPEND text " or ${format}")
    else()
      string(APPEND text ", ${format}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(normcheck_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 NC "" "NAME;WORKING_DIRECTORY;LOG;REPORT;BASELINE;TIMEOUT;ATOL;LABEL"
    "COMMAND;ARGS;TOLERANCES")
  if(NOT NC_NAME OR NOT NC_COMMAND)
    message(FATAL_ERROR "normcheck_add_test: NAME and COMMAND are required")
  endif()
  if(NC_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "normcheck_add_test: unknown arguments: ${NC_UNPARSED_ARGUMENTS}")
  endif()
  if(NC_REPORT)
    list(FIND NORMCHECK_REPORT_FORMATS "${NC_REPORT}" known)
    if(known LESS 0)
      _normcheck_report_formats(formats)
      message(FATAL_ERROR "normcheck_add_test: REPORT must be ${formats}, not ${NC_REPORT}")
    endif()
  endif()
  if(NOT NC_LOG)
    set(NC_LOG "${NC_NAME}.log")
  endif()
  if(NOT IS_ABSOLUTE "${NC_LOG}")
    set(NC_LOG "${CMAKE_CURRENT_BINARY_DIR}/${NC_LOG}")
  endif()
  if(NC_BASELINE)
    if(NOT IS_ABSOLUTE "${NC_BASELINE}")
      set(NC_BASELINE "${CMAKE_CURRENT_SOURCE_DIR}/${NC_BASELINE}")
    endif()
  endif()
  # A label that normcheck would refuse fails the configuration, not each run.
  string(LENGTH "${NC_LABEL}" label_bytes)
  if(DEFINED NC_LABEL AND (NC_LABEL STREQUAL "" OR label_bytes GREATER 256))
    message(FATAL_ERROR "normcheck_add_test: LABEL must be 1 to 256 bytes, not '${NC_LABEL}'")
  endif()
  if(DEFINED NC_ATOL)
    list(APPEND NC_ARGS "--atol=${NC_ATOL}")
  endif()
  foreach(file IN LISTS NC_TOLERANCES)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endif()
    list(APPEND NC_ARGS "--tolerances=${file}")
  endforeach()
  if(NOT NC_WORKING_DIRECTORY)
    set(NC_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  # A target stands for the program it builds, run under its emulator in
  # a cross build, as add_test() does it.
  list(GET NC_COMMAND 0 program)
  if(TARGET "${program}")
    get_target_property(type "${program}" TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(run "$<TARGET_FILE:${program}>")
      if(CMAKE_CROSSCOMPILING)
        get_target_property(emulator "${program}" CROSSCOMPILING_EMULATOR)
        if(emulator)
          set(run "${emulator};${run}")
        endif()
      endif()
      list(REMOVE_AT NC_COMMAND 0)
      list(PREPEND NC_COMMAND "${run}")
    endif()
  endif()

  add_test(NAME "${NC_NAME}"
    COMMAND "${CMAKE_COMMAND}" "-DNAME=${NC_NAME}"
      "-DNORMCHECK=$<TARGET_FILE:normcheck::normcheck>" "-DLOG=${NC_LOG}"
      "-DSOLVER=${NC_COMMAND}" "-DARGS=${NC_ARGS}" "-DREPORT=${NC_REPORT}"
      "-DBASELINE=${NC_BASELINE}" "-DLABEL=${NC_LABEL}"
      "-DREPORT_EXTENSION=${NORMCHECK_REPORT_EXTENSION_${NC_REPORT}}" -P "${_normcheck_run_test}"
    WORKING_DIRECTORY "${NC_WORKING_DIRECTORY}")
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" name_re "${NC_NAME}")
  set_tests_properties("${NC_NAME}" PROPERTIES
    FAIL_REGULAR_EXPRESSION "normcheck_add_test: ${name_re} FAILED: ")
  if(DEFINED NC_TIMEOUT)
    set_tests_properties("${NC_NAME}" PROPERTIES TIMEOUT "${NC_TIMEOUT}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY _NORMCHECK_TESTS "${NC_NAME}")
  get_property(deferred DIRECTORY PROPERTY _NORMCHECK_TIMEOUTS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY _NORMCHECK_TIMEOUTS_DEFERRED ON)
    cmake_language(DEFER CALL _normcheck_pass_timeouts)
  endif()
endfunction()
