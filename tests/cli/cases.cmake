# The command-line table: each case runs normcheck once, in tests/data, and
# checks its standard output, standard error and exit status exactly.
#   nc_case(NAME ARGS... OUT text ERR text RC status [INPUT file] [EMPTY_ARG]
#           [STDOUT closed|full] [TIMEOUT seconds])
# EMPTY_ARG adds an empty last argument; STDOUT runs with standard output
# closed or on a full device (POSIX only); TIMEOUT fails a case that hangs.

set(nc_fail_msg "[FAILED]: END TEST CASE NRM=1.0 EPS=1.0E-07, Computed NRM=1: ")
set(nc_usage "usage: normcheck [OPTION]... LOG [SECONDS]\n")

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

# Hostile input: what a crashed or half-written solver leaves behind.
string(REPEAT "x" 233 x233)
string(REPEAT "x" 234 x234)
string(REPEAT "7" 236 d236)
set(nc_closing "[FAILED]: END TEST CASE NRM=3 ")
nc_case(timing_nan_argument ARGS timing.log nan OUT "nan\n" ERR "" RC 0)
nc_case(hostile_nul_bytes ARGS hostile/nul.bin OUT "0\n" ERR "" RC 1)
nc_case(hostile_random_bytes ARGS hostile/random.bin OUT "0\n" ERR "" RC 1)
nc_case(hostile_high_bytes ARGS hostile/high.bin OUT "0\n" ERR "" RC 1)
nc_case(hostile_truncated_closing ARGS hostile/truncated.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=3 EP, Computed NRM=2: " RC 1)
nc_case(hostile_cr_only ARGS hostile/cr-only.log OUT "0\n"
        ERR "[FAILED]: Check NRM=2\rEND TEST CASE NRM=2, Computed NRM=0: " RC 1)
nc_case(hostile_closing_253 ARGS hostile/closing-253.log OUT "0\n" ERR "${nc_closing}${x233}, Computed NRM=2: " RC 1)
nc_case(hostile_closing_253_crlf ARGS hostile/closing-253-crlf.log OUT "0\n" ERR "${nc_closing}${x233}, Computed NRM=2: " RC 1)
nc_case(hostile_closing_254 ARGS hostile/closing-254.log OUT "0\n" ERR "${nc_closing}${x234}, Computed NRM=2: " RC 1)
nc_case(hostile_closing_254_crlf ARGS hostile/closing-254-crlf.log OUT "0\n" ERR "${nc_closing}${x234}, Computed NRM=2: " RC 1)
nc_case(hostile_closing_255 ARGS hostile/closing-255.log OUT "0\n" ERR "${nc_closing}${x234}, Computed NRM=2: " RC 1)
nc_case(hostile_closing_255_crlf ARGS hostile/closing-255-crlf.log OUT "0\n" ERR "${nc_closing}${x234}, Computed NRM=2: " RC 1)
nc_case(hostile_250_digits ARGS hostile/digits250.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=${d236}, Computed NRM=7.77778e+243: " RC 1)
nc_case(hostile_huge_exponents ARGS hostile/huge-exponents.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=1e999999999, Computed NRM=inf: " RC 1)
nc_case(hostile_inf_norm ARGS hostile/inf-norm.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=1 EPS=-1, Computed NRM=-inf: " RC 1)
nc_case(hostile_nan_norm ARGS hostile/nan-norm.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=-nan: " RC 1)
nc_case(hostile_nan_expected ARGS hostile/nan-expected.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=nan, Computed NRM=2: " RC 1)
nc_case(hostile_nan_tolerance ARGS hostile/nan-tolerance.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=2 EPS=-nan, Computed NRM=2: " RC 1)
nc_case(hostile_dev_null ARGS /dev/null OUT "0\n" ERR "" RC 1 POSIX)
# SH runs a shell command in a scratch folder; $NC is normcheck, $DATA the
# fixtures. LIMIT caps the address space at 64 MiB where no sanitizer or
# emulator needs more.
nc_case(hostile_fifo SH "mkfifo log && { cat \"$DATA/timing.log\" >log & } && $NC log 1"
        OUT "2.25\n" ERR "" RC 0)
nc_case(hostile_stdin_closed SH "$NC - <&-" OUT "0\n" ERR "normcheck: stdin: Bad file descriptor\n" RC 2)
# 256 MiB of one line, then a time line within its last chunk: "7" shows
# that all of it was read and cut right.
nc_case(hostile_256_mib_line LIMIT
        SH "(head -c 268435456 /dev/zero | tr -c x x && echo '(CPU,REAL): 7') | $NC - 0"
        OUT "7\n" ERR "" RC 1)
nc_case(hostile_log_still_growing
        SH "(cat \"$DATA/timing.log\" && sleep 1 && echo 'END TEST CASE NRM=9') | $NC - 5"
        OUT "6.25\n" ERR "[FAILED]: END TEST CASE NRM=9, Computed NRM=1: " RC 1)

# A pipe is judged as it arrives. The writer sends a failing case, then
# waits on the FIFO gate, which opens only once normcheck has exited, and
# then writes on until its pipe breaks: a normcheck that waits for the end
# of the pipe hangs (and fails on the timeout). The reader closes the pipe
# after normcheck, as a shell pipeline does when normcheck ends it. (A
# semicolon would split the argument, so the commands go on lines.)
set(nc_gate "mkfifo gate && { printf \"$W\" && cat gate && yes
} | { $NC $O -
  s=$?
  exec <&-
  : >gate
  exit $s
}")
string(REPLACE "$W" "Check NRM=1\\nEND TEST CASE NRM=2\\n" nc_fail "${nc_gate}")
string(REPLACE "$O" "" nc_sh "${nc_fail}")
nc_case(pipe_failure_ends_run SH "${nc_sh}" TIMEOUT 60
        OUT "0\n" ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: " RC 1)
# So too where every line is looked at, for --strict and the reports.
string(REPLACE "$O" "--strict --report=json --output=report.json" nc_sh "${nc_fail}")
nc_case(pipe_failure_ends_run_strict TIMEOUT 60
        SH "${nc_sh}\ns=$?\ngrep -q '\"failed\": 1' report.json && exit $s"
        OUT "0\n" ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: " RC 1)
# The marker ends the line: its line end tells that no more of it is coming.
string(REPLACE "$W" "Check NRM=1\\nNRM=2 END TEST CASE\\n" nc_sh "${nc_gate}")
string(REPLACE "$O" "" nc_sh "${nc_sh}")
nc_case(pipe_failure_marker_last SH "${nc_sh}" TIMEOUT 60
        OUT "0\n" ERR "[FAILED]: NRM=2 END TEST CASE, Computed NRM=1: " RC 1)
# A pause inside a line, even inside a marker, is no end of it.
nc_case(pipe_pause_in_marker
        SH "(printf 'Check NRM=1\\nNRM=9 EN' && sleep 1 && printf 'D TEST CASE\\n') | $NC -"
        OUT "0\n" ERR "[FAILED]: NRM=9 END TEST CASE, Computed NRM=1: " RC 1)
nc_case(pipe_pause_in_line
        SH "(printf 'Check NRM=1.000004\\nEND TEST CASE NRM=1 EP' && sleep 1 && printf 'S=1e-7\\n') | $NC -"
        OUT "0\n" ERR "[FAILED]: END TEST CASE NRM=1 EPS=1e-7, Computed NRM=1: " RC 1)

# Options, recognised only as the sole argument.
nc_case(help ARGS --help OUT_MATCH "^usage: normcheck \\[OPTION\\]\\.\\.\\. LOG \\[SECONDS\\]\n.*Exit status: 0 passed" ERR "" RC 0)
nc_case(version ARGS --version OUT "normcheck ${VERSION}\n" ERR "" RC 0)
nc_case(help_named_log ARGS ./--help OUT "0\n" ERR "normcheck: ./--help: No such file or directory\n" RC 2)
nc_case(help_with_seconds ARGS --help 1 OUT "1\n" ERR "normcheck: --help: No such file or directory\n" RC 2)
nc_case(version_full STDOUT full ARGS --version OUT "" ERR "normcheck: stdout: No space left on device\n" RC 2)

# Ctrl-Z ends a text-mode read on Windows; the log is read as bytes.
nc_case(ctrl_z ARGS ctrl-z.log OUT "1\n" ERR "" RC 0)
nc_case(ctrl_z_stdin ARGS - INPUT ctrl-z.log OUT "1\n" ERR "" RC 0)
