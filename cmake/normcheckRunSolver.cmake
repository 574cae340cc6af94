# Runs the solver of one normcheck_add_test() test, its standard error on its
# standard output as the shell's 2>&1 has it, so that normcheck reads both as
# they are written and in the order written; then writes how the solver
# ended (normcheckRunTest.cmake reads it) to STATUS.
#   cmake -DSOLVER=<command list> -DSTATUS=<file> -DSTDERR_FILE=<file>
#         -P normcheckRunSolver.cmake
# A system that has no name for a program's own standard output (Windows)
# keeps the solver's standard error apart, in STDERR_FILE.
# Run by normcheckWatchSolver.sh where the solver gets a process group of
# its own, and as the first command of a pipeline of execute_process()
# elsewhere; either way the solver starts with the signals at their defaults.
cmake_minimum_required(VERSION 3.20)

if(EXISTS /dev/stdout)
  execute_process(COMMAND ${SOLVER} OUTPUT_FILE /dev/stdout ERROR_FILE /dev/stdout
    RESULT_VARIABLE ended)
else()
  execute_process(COMMAND ${SOLVER} ERROR_FILE "${STDERR_FILE}" RESULT_VARIABLE ended)
endif()
file(WRITE "${STATUS}" "${ended}")
