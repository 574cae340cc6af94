# normcheck_add_test(NAME <name> COMMAND <solver> [<arg>...]
#                    [WORKING_DIRECTORY <dir>] [LOG <file>])
#
# Adds a CTest test that runs the solver, keeps what it writes (standard
# output and standard error) as the log, and passes when normcheck judges
# every test case in it a pass. A solver that exits with a non-zero status
# fails the test too: a crashed run's log is not judged complete. The log
# defaults to <name>.log in the current binary folder.

set(_normcheck_run_test "${CMAKE_CURRENT_LIST_DIR}/normcheckRunTest.cmake")

function(normcheck_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 NC "" "NAME;WORKING_DIRECTORY;LOG" "COMMAND")
  if(NOT NC_NAME OR NOT NC_COMMAND)
    message(FATAL_ERROR "normcheck_add_test: NAME and COMMAND are required")
  endif()
  if(NOT NC_LOG)
    set(NC_LOG "${CMAKE_CURRENT_BINARY_DIR}/${NC_NAME}.log")
  endif()
  if(NOT NC_WORKING_DIRECTORY)
    set(NC_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(command "${NC_COMMAND}")
  add_test(NAME "${NC_NAME}"
    COMMAND "${CMAKE_COMMAND}" "-DNORMCHECK=$<TARGET_FILE:normcheck::normcheck>"
      "-DLOG=${NC_LOG}" "-DSOLVER=${command}" -P "${_normcheck_run_test}"
    WORKING_DIRECTORY "${NC_WORKING_DIRECTORY}")
endfunction()
