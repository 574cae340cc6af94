# The CTest helper as a project uses it: the example project, a copy of it,
# built against the package installed from this build and run with ctest.
# Its runs are labelled (LABEL, and NORMCHECK_LABEL where a test has none),
# and NORMCHECK_REFRESH_BASELINES=1 writes a test's run over its BASELINE:
# the test passes, says so, and the next run compares with the new one.
#   cmake -DBUILD=<build folder> -DEXAMPLE=<examples/ctest-project> -P ctest_helper.cmake
cmake_minimum_required(VERSION 3.20)

# A folder of its own, removed at the end whatever the outcome.
include(${CMAKE_CURRENT_LIST_DIR}/scratch.cmake)
nc_scratch_folder(WORK ctest_helper "ctest helper")

function(fail why)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "ctest helper: ${why}")
endfunction()

# Runs a command; its output (standard output and error) into out, its
# exit status into rc.
function(run out rc)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE o ERROR_VARIABLE o RESULT_VARIABLE r)
  set(${out} "${o}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()

function(must_contain text want what)
  string(FIND "${text}" "${want}" at)
  if(at LESS 0)
    fail("${what}: no [${want}] in:\n${text}")
  endif()
endfunction()

set(src "${WORK}/src")
set(bin "${WORK}/build")
run(out rc "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix")
if(NOT rc EQUAL 0)
  fail("cmake --install ${BUILD} ended with ${rc}:\n${out}")
endif()
file(COPY "${EXAMPLE}/" DESTINATION "${src}")
run(out rc "${CMAKE_COMMAND}" -S "${src}" -B "${bin}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
if(NOT rc EQUAL 0)
  fail("the example project does not configure:\n${out}")
endif()
run(out rc "${CMAKE_COMMAND}" --build "${bin}")
if(NOT rc EQUAL 0)
  fail("the example project does not build:\n${out}")
endif()

# ctest on the tests that match regex, with the environment's assignments
# before it; its output into out, its exit status into rc.
function(ctest_run regex out rc)
  run(o r "${CMAKE_COMMAND}" -E env ${ARGN} "${CMAKE_CTEST_COMMAND}" --test-dir "${bin}" -V
    -R "${regex}")
  set(${out} "${o}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()

# A label from the test's LABEL, and where it has none from the environment.
ctest_run("^(labelled|converges)$" out rc NORMCHECK_LABEL=r42)
if(NOT rc EQUAL 0)
  fail("the labelled tests failed:\n${out}")
endif()
file(READ "${bin}/labelled.json" report)
must_contain("${report}" "\"verdict\": 1, \"cpu\": 1, \"warnings\": [], \"label\": \"example run\"}}"
  "LABEL in the JSON report")
file(READ "${bin}/converges.xml" report)
must_contain("${report}" "<property name=\"label\" value=\"r42\"/>"
  "NORMCHECK_LABEL in the JUnit report")

# Compared with the baseline: the second case drifted since, which --strict
# fails.
set(baseline "${src}/converges-baseline.json")
file(SHA256 "${baseline}" before)
ctest_run("^compared-strictly$" out rc)
if(NOT rc EQUAL 0) # WILL_FAIL: the drift fails it
  fail("compared-strictly did not fail on its drift:\n${out}")
endif()

# Refreshed: the run written over the baseline, whole, and the test passes.
ctest_run("^compared$" out rc NORMCHECK_REFRESH_BASELINES=1)
if(NOT rc EQUAL 0)
  fail("compared failed as it refreshed its baseline:\n${out}")
endif()
must_contain("${out}" "normcheck_add_test: wrote the baseline ${baseline} (2 test cases)"
  "the refreshed baseline")
file(SHA256 "${baseline}" after)
if(before STREQUAL after)
  fail("the baseline ${baseline} is as it was")
endif()
file(READ "${baseline}" report)
must_contain("${report}" "{\"log\": \"${bin}/compared.log\"," "the refreshed baseline's log")
string(FIND "${report}" "\"change\"" at)
if(NOT at LESS 0)
  fail("the refreshed baseline was compared with the old one:\n${report}")
endif()
file(GLOB left "${src}/*.tmp*" "${src}/.*normcheck*")
if(left)
  fail("temporary files left beside the baseline: ${left}")
endif()

# And the next run compares with it: nothing drifted, so the strict test
# passes, which its WILL_FAIL reports as a failure.
ctest_run("^compared-strictly$" out rc)
if(rc EQUAL 0)
  fail("compared-strictly still fails against the refreshed baseline:\n${out}")
endif()
must_contain("${out}" "normcheck_add_test: every test case passed; log: ${bin}/compared-strictly.log"
  "compared-strictly against the refreshed baseline")

# Known failures and a floor, through TOLERANCES and ATOL: the second case
# of "drifts" fails as a rule expects, which passes the test and counts as
# "xfail"; the floor passes it too; the same rule on a run where the case
# passes is an unexpected pass ("xpass"), which fails it under --strict and
# is counted as one all the same.
ctest_run("^(known|known-passes|floored)$" out rc)
if(NOT rc EQUAL 0)
  fail("the tests of known failures and of a floor failed:\n${out}")
endif()
must_contain("${out}" "expected failure: [FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-05, Computed NRM=1.01: "
  "the expected failure's message")
must_contain("${out}" "<CTestMeasurement type=\"numeric/double\" name=\"xfail\">1</CTestMeasurement>"
  "the measurement of expected failures")
must_contain("${out}" "normcheck_add_test: every test case passed; log: ${bin}/floored.log"
  "the floor of ATOL")
must_contain("${out}" "<CTestMeasurement type=\"numeric/double\" name=\"xpass\">1</CTestMeasurement>"
  "the measurement of unexpected passes")
ctest_run("^known-passes-strictly$" out rc)
if(NOT rc EQUAL 0)
  fail("known-passes-strictly passed, its known failure passing:\n${out}")
endif()
must_contain("${out}" "unexpected pass: rule ${src}/known.tol:2 says it fails"
  "the unexpected pass's finding")
# Failing it, the unexpected pass is still counted as one, and among the
# test's failures.
must_contain("${out}" "<CTestMeasurement type=\"numeric/double\" name=\"xpass\">1</CTestMeasurement>"
  "the measurement of the unexpected pass under --strict")
must_contain("${out}" "<CTestMeasurement type=\"numeric/double\" name=\"failures\">1</CTestMeasurement>"
  "the failure of the unexpected pass under --strict")

file(REMOVE_RECURSE "${WORK}")
