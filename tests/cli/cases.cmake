# The command-line table: each case runs normcheck once, in tests/data, and
# checks its standard output, standard error and exit status exactly.
#   nc_case(NAME ARGS... OUT text ERR text RC status [INPUT file] [EMPTY_ARG]
#           [STDOUT closed|full])
# EMPTY_ARG adds an empty last argument; STDOUT runs with standard output
# closed or on a full device (POSIX only).

set(nc_fail_msg "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ")
set(nc_usage "usage: normcheck LOG [SECONDS]\n")

nc_case(pass ARGS ../../examples/pass.log OUT "1\n" ERR "" RC 0)
nc_case(fail ARGS fail-then-pass.log OUT "0\n" ERR "${nc_fail_msg}" RC 1)
nc_case(fail_timing ARGS fail-then-pass.log 10 OUT "10\n" ERR "${nc_fail_msg}" RC 1)
nc_case(timing ARGS timing.log 12.5 OUT "13.75\n" ERR "" RC 0)
nc_case(timing_without_time_line ARGS ../../examples/fail.log 12.5 OUT "12.5\n" ERR "${nc_fail_msg}" RC 1)
nc_case(timing_two_digit_exponent ARGS no-case.log 0.00001 OUT "2.00001\n" ERR "" RC 1)
nc_case(timing_small_sum ARGS empty.log 1e-5 OUT "1e-05\n" ERR "" RC 1)
nc_case(timing_not_a_number ARGS timing.log abc OUT "1.25\n" ERR "" RC 0)
nc_case(timing_empty_argument ARGS timing.log EMPTY_ARG OUT "1.25\n" ERR "" RC 0)
nc_case(timing_huge_argument ARGS timing.log 1e999 OUT "inf\n" ERR "" RC 0)
nc_case(extra_arguments_ignored ARGS timing.log 1 2 3 OUT "2.25\n" ERR "" RC 0)
nc_case(empty_log ARGS empty.log OUT "0\n" ERR "" RC 1)
nc_case(no_test_case ARGS no-case.log OUT "0\n" ERR "" RC 1)
nc_case(crlf_and_nul ARGS crlf-nul.log OUT "0\n" ERR "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: " RC 1)
nc_case(stdin ARGS - INPUT ../../examples/pass.log OUT "1\n" ERR "" RC 0)
nc_case(stdin_timing ARGS - 1 INPUT timing.log OUT "2.25\n" ERR "" RC 0)
nc_case(no_arguments OUT "" ERR "${nc_usage}" RC 2)
nc_case(missing_log ARGS no-such.log OUT "0\n"
        ERR "normcheck: no-such.log: No such file or directory\n" RC 2)
nc_case(missing_log_timing ARGS no-such.log 3 OUT "3\n"
        ERR "normcheck: no-such.log: No such file or directory\n" RC 2)
nc_case(directory ARGS . OUT "0\n" ERR "normcheck: .: Is a directory\n" RC 2 POSIX)
nc_case(stdout_full ARGS ../../examples/pass.log STDOUT full OUT ""
        ERR "normcheck: stdout: No space left on device\n" RC 2)
nc_case(stdout_closed ARGS ../../examples/pass.log STDOUT closed OUT ""
        ERR "normcheck: stdout: Bad file descriptor\n" RC 2)
