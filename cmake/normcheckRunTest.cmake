# Runs one test of normcheck_add_test(): the solver piped into normcheck,
# which keeps the log (--tee) and stops the solver at its first failing case,
# then normcheck again on the kept log for the verdict, the report and the
# measurements.
#   cmake -DNAME=<test> -DNORMCHECK=<program> -DLOG=<file> -DSOLVER=<command list>
#         [-DARGS=<normcheck options>] [-DREPORT=<format> -DREPORT_EXTENSION=<ext>]
#         [-DBASELINE=<report.json>] [-DLABEL=<text>] -P normcheckRunTest.cmake
# The test's TIMEOUT comes in the environment, NORMCHECK_TEST_TIMEOUT; so do
# NORMCHECK_REFRESH_BASELINES, which writes the run's report over BASELINE
# in place of comparing with it, and NORMCHECK_LABEL, the label where LABEL
# is empty.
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
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${LOG}")
    return()
  endif()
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

# The last lines of the log after a line that says why they show.
function(nc_show_tail why)
  nc_tail(20 tail)
  if(tail STREQUAL "")
    nc_say("normcheck_add_test: ${why}; its log is empty")
  else()
    nc_say("normcheck_add_test: ${why}; the last lines of its log:")
    nc_say("${tail}")
  endif()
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

# Milliseconds as seconds, "2" or "2.5".
function(nc_seconds ms out)
  math(EXPR s "${ms} / 1000")
  math(EXPR frac "${ms} % 1000 + 1000")
  string(SUBSTRING "${frac}" 1 3 frac)
  string(REGEX REPLACE "0+$" "" frac "${frac}")
  if(frac STREQUAL "")
    set(${out} "${s}" PARENT_SCOPE)
  else()
    set(${out} "${s}.${frac}" PARENT_SCOPE)
  endif()
endfunction()

# The time the solver gets: a little less than the test's TIMEOUT (seconds),
# so that the helper still shows what it knows before CTest ends the test;
# and the time that a solver which ignores SIGTERM then gets before SIGKILL,
# half of what was kept back, at most a second. Empty where there is no
# TIMEOUT.
function(nc_solver_time timeout out end_out)
  set(${out} "" PARENT_SCOPE)
  set(${end_out} "" PARENT_SCOPE)
  if(NOT timeout MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    return()
  endif()
  set(whole "${CMAKE_MATCH_1}")
  string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 frac)
  math(EXPR ms "${whole} * 1000 + 1${frac} - 1000")
  if(ms LESS_EQUAL 0)
    return()
  endif()
  # A tenth of it is kept back, at least a second (half of a shorter one)
  # and at most ten.
  math(EXPR keep "${ms} / 10")
  math(EXPR least "${ms} / 2")
  if(least GREATER 1000)
    set(least 1000)
  endif()
  if(keep LESS least)
    set(keep ${least})
  elseif(keep GREATER 10000)
    set(keep 10000)
  endif()
  math(EXPR ms "${ms} - ${keep}")
  nc_seconds(${ms} solver)
  math(EXPR end "${keep} / 2")
  if(end GREATER 1000)
    set(end 1000)
  endif()
  nc_seconds(${end} end)
  set(${out} "${solver}" PARENT_SCOPE)
  set(${end_out} "${end}" PARENT_SCOPE)
endfunction()

# The failures that a JSON report's summary shows, given as an object of its
# own: the failed cases (with --strict those with a finding among them, and
# the unexpected passes, which the summary counts apart as xpassed), and
# one for the log where it failed as a whole, as the report's readers count
# it: trouble, a failing verdict with no failed case, or with --strict a
# finding about the whole log.
function(nc_count_failures summary strict out)
  string(JSON failures GET "${summary}" summary failed)
  string(JSON verdict GET "${summary}" summary verdict)
  # Under --strict an unexpected pass fails its case, counted apart.
  if(strict)
    string(JSON xpassed ERROR_VARIABLE error GET "${summary}" summary xpassed)
    if(NOT error)
      math(EXPR failures "${failures} + ${xpassed}")
    endif()
  endif()
  string(JSON trouble TYPE "${summary}" summary trouble)
  set(log_failed OFF)
  if(NOT trouble STREQUAL "NULL" OR (failures EQUAL 0 AND verdict STREQUAL "0"))
    set(log_failed ON)
  elseif(strict)
    string(JSON n ERROR_VARIABLE error LENGTH "${summary}" summary warnings)
    if(NOT error AND n GREATER 0)
      set(log_failed ON)
    endif()
  endif()
  if(log_failed)
    math(EXPR failures "${failures} + 1")
  endif()
  set(${out} "${failures}" PARENT_SCOPE)
endfunction()

# What a JSON report of normcheck tells, into <prefix>_... of the caller:
#   _read      the report was read
#   _cases     the summary's count of cases
#   _failures  the cases that failed under the run's options: a norm that
#              missed, and with --strict a case with a finding; plus one for
#              the log as a whole where it failed of itself (no case, a read
#              error, or with --strict a finding about the whole log), as the
#              `log` test of a JUnit or TAP report
#   _complete  ON when the scan read the log to its end
#   _worst, _cpu  the worst margin and the CPU time as the report wrote them,
#              where they are numbers
#   _last      the last case judged: "case N at line L, passed: text"
# Every count is the summary's. Each case is one line of the report, and its
# keys are normcheck's own, so that a key in the text of a case is written
# \"key\" and never matches.
function(nc_read_report file strict prefix)
  foreach(v read cases failures complete worst cpu last drifted xfail xpass)
    set(${prefix}_${v} "" PARENT_SCOPE)
  endforeach()
  if(NOT EXISTS "${file}")
    return()
  endif()
  # The summary and the last case are in the report's last lines; the
  # whole report is read only if they are longer.
  file(SIZE "${file}" size)
  set(at -1)
  if(size GREATER 65536)
    math(EXPR from "${size} - 65536")
    file(READ "${file}" text OFFSET ${from})
    string(FIND "${text}" "\"summary\": {" at REVERSE)
  endif()
  if(at LESS 0)
    file(READ "${file}" text)
    string(FIND "${text}" "\"summary\": {" at REVERSE)
  endif()
  if(at LESS 0)
    return()
  endif()
  # The summary alone, as an object of its own that string(JSON) reads
  # cheaply: the report's last key, or one of its last.
  string(SUBSTRING "${text}" ${at} -1 summary)
  set(summary "{${summary}")
  string(JSON cases ERROR_VARIABLE error GET "${summary}" summary cases)
  if(error)
    return()
  endif()
  string(JSON complete ERROR_VARIABLE error GET "${summary}" summary complete)
  # With a baseline, its drifted cases.
  string(JSON drifted ERROR_VARIABLE error GET "${summary}" summary changes drifted)
  if(NOT error)
    set(${prefix}_drifted "${drifted}" PARENT_SCOPE)
  endif()

  nc_count_failures("${summary}" ${strict} failures)

  # Under a policy, its known failures: those that failed as expected, and
  # those that passed (0 where the summary has none).
  if(ARGS MATCHES "(^|;)--tolerances")
    foreach(m "xfail;xfailed" "xpass;xpassed")
      list(GET m 0 name)
      list(GET m 1 key)
      string(JSON n ERROR_VARIABLE error GET "${summary}" summary ${key})
      if(error)
        set(n 0)
      endif()
      set(${prefix}_${name} "${n}" PARENT_SCOPE)
    endforeach()
  endif()

  # The figures as the report wrote them: string(JSON GET) would print them
  # again with 17 digits. The key's first number after the summary's start
  # is the one if it reads as the same double as string(JSON) reads there.
  string(SUBSTRING "${text}" ${at} -1 rest)
  foreach(m "worst;worst_margin" "cpu;cpu")
    list(GET m 0 name)
    list(GET m 1 key)
    string(JSON type ERROR_VARIABLE error TYPE "${summary}" summary ${key})
    if(NOT error AND type STREQUAL "NUMBER"
       AND rest MATCHES "\"${key}\": (-?[0-9][-+.0-9eE]*)")
      set(raw "${CMAKE_MATCH_1}")
      string(JSON want GET "${summary}" summary ${key})
      string(JSON got ERROR_VARIABLE error GET "[${raw}]" 0)
      if(NOT error AND got STREQUAL want)
        set(${prefix}_${name} "${raw}" PARENT_SCOPE)
      endif()
    endif()
  endforeach()

  # The last case: the last line with a verdict in words (the summary's is
  # a number).
  string(FIND "${text}" "\"verdict\": \"" pos REVERSE)
  if(pos GREATER_EQUAL 0)
    string(SUBSTRING "${text}" 0 ${pos} before)
    string(FIND "${before}" "\n" start REVERSE)
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${text}" ${start} -1 line)
    string(FIND "${line}" "\n" end)
    string(SUBSTRING "${line}" 0 ${end} line)
    string(REGEX REPLACE ",[ \t]*$" "" line "${line}")
    string(JSON n ERROR_VARIABLE error GET "${line}" case)
    if(NOT error)
      string(JSON at_line GET "${line}" line)
      string(JSON case_verdict GET "${line}" verdict)
      string(JSON case_text GET "${line}" text)
      set(${prefix}_last "case ${n} at line ${at_line}, ${case_verdict}ed: ${case_text}"
        PARENT_SCOPE)
    endif()
  endif()

  set(${prefix}_read ON PARENT_SCOPE)
  set(${prefix}_cases "${cases}" PARENT_SCOPE)
  set(${prefix}_failures "${failures}" PARENT_SCOPE)
  set(${prefix}_complete "${complete}" PARENT_SCOPE)
endfunction()

# ARGS without the options that compare with a baseline, for a run that
# has none: --drift and --cpu-drift, as --name=VALUE or --name VALUE.
function(nc_without_baseline_options out)
  set(kept)
  set(skip OFF)
  foreach(a IN LISTS ARGS)
    if(skip)
      set(skip OFF)
    elseif(a MATCHES "^--(cpu-)?drift$")
      set(skip ON)
    elseif(NOT a MATCHES "^--(cpu-)?drift=")
      list(APPEND kept "${a}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# A run's report of every case, labelled where the test has a label: into
# <out>, normcheck's exit status, and <out>_messages its messages.
function(nc_report format file out)
  set(label)
  if(NOT LABEL STREQUAL "")
    set(label "--label=${LABEL}")
  endif()
  execute_process(COMMAND "${NORMCHECK}" --all ${ARGS} ${label} "--report=${format}"
    "--output=${file}" "${LOG}" OUTPUT_QUIET ERROR_VARIABLE why RESULT_VARIABLE rc)
  string(REGEX REPLACE "\n$" "" why "${why}")
  set(${out} "${rc}" PARENT_SCOPE)
  set(${out}_messages "${why}" PARENT_SCOPE)
endfunction()

function(nc_measurement name value)
  if(NOT value STREQUAL "")
    nc_say("<CTestMeasurement type=\"numeric/double\" name=\"${name}\">${value}</CTestMeasurement>")
  endif()
endfunction()

get_filename_component(dir "${LOG}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(status_file "${LOG}.status")
set(stderr_file "${LOG}.stderr")
set(verdict_json "${LOG}.verdict.json")
set(all_json "${LOG}.all.json")
file(REMOVE "${status_file}" "${stderr_file}")
list(FIND ARGS --strict strict)
if(strict LESS 0)
  set(strict OFF)
else()
  set(strict ON)
endif()

# With a baseline the run is compared with it; where the baselines are
# refreshed it is written over it instead, judged without it.
set(refresh OFF)
if(BASELINE AND NOT "$ENV{NORMCHECK_REFRESH_BASELINES}" STREQUAL ""
   AND NOT "$ENV{NORMCHECK_REFRESH_BASELINES}" STREQUAL "0")
  set(refresh ON)
  nc_without_baseline_options(ARGS)
elseif(BASELINE)
  list(APPEND ARGS "--baseline=${BASELINE}")
endif()
if(LABEL STREQUAL "")
  set(LABEL "$ENV{NORMCHECK_LABEL}")
endif()

set(test_timeout "$ENV{NORMCHECK_TEST_TIMEOUT}")
unset(ENV{NORMCHECK_TEST_TIMEOUT})
nc_solver_time("${test_timeout}" solver_time end_grace)

# The solver's output goes to normcheck as it is written; normcheck keeps it
# in the log, and ends at the first failing case (unless ARGS say --all),
# which stops the solver at its next write. Where the system has process
# groups and setsid (Linux), normcheckWatchSolver.sh runs the two: it ends the
# solver's group a second after normcheck's failing verdict if the solver
# still runs, a second after the solver ended if a child of it still holds
# its output, and at the solver's time. Elsewhere (Windows) one pipeline of
# execute_process() runs them, and only its TIMEOUT ends the solver.
# The solver's command one word of the wrapper's: its list kept whole.
string(REPLACE ";" "\\;" solver_words "${SOLVER}")
set(run_solver "${CMAKE_COMMAND}" "-DSOLVER=${solver_words}" "-DSTATUS=${status_file}"
  "-DSTDERR_FILE=${stderr_file}" -P "${CMAKE_CURRENT_LIST_DIR}/normcheckRunSolver.cmake")
# Under a policy the live run reads standard input, whose key ("-") no rule
# for the log's own path matches: it goes on to the end (--all), as a case
# known to fail would stop it there, and the judging of the log decides.
set(live_all)
if(ARGS MATCHES "(^|;)--tolerances")
  set(live_all --all)
endif()
set(run_normcheck "${NORMCHECK}" "--tee=${LOG}" ${live_all} ${ARGS} -)
set(grace 1)
set(ended "")
unset(nc_setsid)
if(CMAKE_HOST_UNIX AND EXISTS /bin/sh)
  find_program(nc_setsid setsid NO_CACHE)
endif()
if(nc_setsid)
  set(limit -)
  if(solver_time)
    set(limit "${solver_time}")
  else()
    set(end_grace ${grace})
  endif()
  list(LENGTH run_normcheck words)
  execute_process(
    COMMAND /bin/sh "${CMAKE_CURRENT_LIST_DIR}/normcheckWatchSolver.sh" "${limit}" ${grace}
      ${end_grace} ${words} ${run_normcheck} ${run_solver}
    OUTPUT_VARIABLE ended ERROR_VARIABLE live_messages RESULT_VARIABLE live)
  string(STRIP "${ended}" ended)
else()
  set(limit)
  if(solver_time)
    set(limit TIMEOUT ${solver_time})
  endif()
  execute_process(COMMAND ${run_solver} COMMAND ${run_normcheck}
    OUTPUT_QUIET ERROR_VARIABLE live_messages RESULT_VARIABLE live ${limit})
endif()
set(timed_out OFF)
if(live MATCHES "timeout" OR ended STREQUAL "limit")
  set(timed_out ON)
endif()
set(solver "with no status")
if(EXISTS "${status_file}")
  file(READ "${status_file}" solver)
  file(REMOVE "${status_file}")
endif()
if(NOT EXISTS "${LOG}")
  file(TOUCH "${LOG}")
endif()

list(GET SOLVER 0 program)
if(NOT timed_out AND NOT solver STREQUAL "0")
  nc_findable("${program}" findable)
  if(NOT findable)
    nc_fail("cannot start the solver ${program}: no such program")
    return()
  endif()
endif()
if(ended STREQUAL "trouble")
  string(REGEX REPLACE "\n$" "" live_messages "${live_messages}")
  nc_say("${live_messages}")
  nc_fail("the pipe from the solver to normcheck could not be made")
  return()
endif()
if(NOT timed_out AND live STREQUAL "2")
  # Trouble before or while the log was read: a bad option in ARGS, or a
  # log that could not be written.
  string(REGEX REPLACE "\n$" "" live_messages "${live_messages}")
  nc_say("${live_messages}")
  nc_fail("normcheck ended with exit status 2 as the solver ran")
  return()
endif()

# The test's own verdict and messages, as normcheck gives them under ARGS on
# the log that it judged as the solver ran.
execute_process(COMMAND "${NORMCHECK}" ${ARGS} --report=json "--output=${verdict_json}" "${LOG}"
  OUTPUT_VARIABLE verdict ERROR_VARIABLE messages RESULT_VARIABLE status)
nc_read_report("${verdict_json}" ${strict} judged)
file(REMOVE "${verdict_json}")

# The report and the measurements cover every case in the log (--all), under
# the test's other options.
set(report_file)
if(REPORT)
  get_filename_component(stem "${LOG}" NAME_WLE)
  set(report_file "${dir}/${stem}.${REPORT_EXTENSION}")
  if(NOT REPORT STREQUAL "json")
    nc_report("${REPORT}" "${report_file}" made)
  else()
    set(all_json "${report_file}")
  endif()
endif()
nc_report(json "${all_json}" made)
# A label that normcheck refuses is the test's fault, said at once.
if(made STREQUAL "2" AND made_messages MATCHES "normcheck: --label")
  nc_say("${made_messages}")
  nc_fail("normcheck refused the label '${LABEL}'")
  return()
endif()
nc_read_report("${all_json}" ${strict} every)
if(NOT all_json STREQUAL report_file)
  file(REMOVE "${all_json}")
endif()

# How the solver ended, before normcheck's messages. A solver that ended
# badly after normcheck had stopped at a failing case met the closed pipe.
# A number is the solver's exit status, else the system says why it ended:
# a signal, or why it could not be started.
if(solver MATCHES "^[0-9]+$")
  set(how "ended with exit status ${solver}")
else()
  set(how "failed: ${solver}")
endif()
set(stopped OFF)
if(timed_out)
  nc_show_tail("the solver ${program} did not end within ${solver_time} s (TIMEOUT ${test_timeout})")
  if(judged_read)
    set(so_far "${judged_cases} test cases, ${judged_failures} failed")
    if(judged_cases EQUAL 1)
      set(so_far "1 test case, ${judged_failures} failed")
    endif()
    if(judged_last)
      string(APPEND so_far "; the last, ${judged_last}")
    endif()
    nc_say("normcheck_add_test: normcheck had judged ${so_far}")
  endif()
elseif(ended STREQUAL "verdict")
  # It ignores SIGPIPE, or closed its output, and went on.
  set(stopped ON)
  nc_say("normcheck_add_test: the solver ${program} went on after the failing test case; its process group was ended ${grace} s after normcheck's verdict")
elseif(ended STREQUAL "held")
  nc_show_tail("the solver ${program} ${how}, but a child of it kept its output open; its process group was ended ${grace} s later")
elseif(NOT solver STREQUAL "0")
  if(judged_complete STREQUAL "OFF")
    set(stopped ON)
    nc_say("normcheck_add_test: the solver ${program} was stopped by normcheck at the failing test case (it ${how})")
  else()
    nc_show_tail("the solver ${program} ${how}")
  endif()
endif()
# A solver that refused its input often ends well all the same, and its log
# holds no test case: its last lines tell why.
set(empty OFF)
if(NOT timed_out AND NOT ended STREQUAL "held" AND solver STREQUAL "0" AND status STREQUAL "1"
   AND judged_cases STREQUAL "0")
  set(empty ON)
  nc_show_tail("the log holds no test case (the solver ${program} ended with exit status 0)")
endif()

if(NOT messages STREQUAL "")
  # Each message on a line of its own, as normcheck wrote it.
  string(REGEX REPLACE "([^\n])$" "\\1\n" messages "${messages}")
  string(REGEX REPLACE "\n$" "" messages "${messages}")
  nc_say("${messages}")
endif()
if(REPORT)
  nc_say("normcheck_add_test: ${REPORT} report: ${report_file}")
endif()
if(EXISTS "${stderr_file}")
  file(SIZE "${stderr_file}" size)
  if(size EQUAL 0)
    file(REMOVE "${stderr_file}")
  else()
    nc_say("normcheck_add_test: the solver's standard error: ${stderr_file}")
  endif()
endif()

# The run accepted as the baseline: its report of every case written over
# BASELINE (normcheck writes it whole, or leaves the old one), where the
# solver ended well and the log holds test cases.
if(refresh)
  if(timed_out OR NOT solver STREQUAL "0" OR ended STREQUAL "held" OR NOT every_cases
     OR every_cases EQUAL 0)
    nc_say("normcheck_add_test: the baseline ${BASELINE} was not written: the run is not one to keep")
  else()
    nc_report(json "${BASELINE}" kept)
    if(kept STREQUAL "2")
      nc_say("${kept_messages}")
      nc_fail("the baseline ${BASELINE} could not be written")
      return()
    endif()
    set(cases "${every_cases} test cases")
    if(every_cases EQUAL 1)
      set(cases "1 test case")
    endif()
    nc_say("normcheck_add_test: wrote the baseline ${BASELINE} (${cases})")
  endif()
endif()

# CTest measurements, for CDash to plot.
nc_measurement("cases" "${every_cases}")
nc_measurement("failures" "${every_failures}")
nc_measurement("worst margin" "${every_worst}")
nc_measurement("CPU time" "${every_cpu}")
nc_measurement("drifted" "${every_drifted}")
nc_measurement("xfail" "${every_xfail}")
nc_measurement("xpass" "${every_xpass}")

if(timed_out)
  nc_fail("the solver did not end within ${solver_time} s")
elseif(NOT solver STREQUAL "0" AND NOT stopped)
  nc_fail("the solver ${how}")
elseif(ended STREQUAL "held")
  nc_fail("a child of the solver kept its output open")
elseif(empty)
  nc_fail("the log holds no test case")
elseif(NOT status STREQUAL "0")
  string(STRIP "${verdict}" verdict)
  nc_fail("normcheck ended with exit status ${status}, verdict ${verdict}")
else()
  nc_say("normcheck_add_test: every test case passed; log: ${LOG}")
endif()
