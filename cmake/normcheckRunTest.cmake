# Runs one test of normcheck_add_test(): the solver, then normcheck on its log.
#   cmake -DNORMCHECK=<program> -DLOG=<file> -DSOLVER=<command list> -P normcheckRunTest.cmake
get_filename_component(dir "${LOG}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${SOLVER} OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}" RESULT_VARIABLE solver)
execute_process(COMMAND "${NORMCHECK}" "${LOG}"
  OUTPUT_VARIABLE verdict ERROR_VARIABLE message RESULT_VARIABLE status)
if(NOT solver STREQUAL "0")
  message(FATAL_ERROR "the solver ended with ${solver}; log: ${LOG}\n${message}")
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${message}\nnormcheck: verdict ${verdict}exit status ${status}; log: ${LOG}")
endif()
message(STATUS "normcheck: every test case in ${LOG} passed")
