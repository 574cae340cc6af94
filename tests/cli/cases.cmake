# The command-line table: each case runs normcheck once, in tests/data, and
# checks its standard output, standard error and exit status exactly.
#   nc_case(NAME ARGS... OUT text ERR text RC status [INPUT file] [EMPTY_ARG]
#           [STDOUT closed|full] [TIMEOUT seconds] [LIMIT_KIB KiB] [EXTENDED])
# EMPTY_ARG adds an empty last argument; STDOUT runs with standard output
# closed or on a full device (POSIX only); TIMEOUT fails a case that hangs;
# LIMIT_KIB caps an SH case's address space at that, and leaves the case out
# where no cap can be set (sanitizers, emulators);
# EXTENDED marks figures that need long double's extended precision, which
# valgrind computes in double.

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
# 1e-356, below the smallest double: it rounds to 0, and the exponent's
# digits end where the argument does.
string(REPEAT "0" 400 nc_zeros)
nc_case(timing_underflowing_argument ARGS timing.log 0.${nc_zeros}1e45 OUT "1.25\n" ERR "" RC 0)
nc_case(extra_arguments_ignored ARGS timing.log 1 2 3 OUT "2.25\n" ERR "" RC 0)
nc_case(empty_log ARGS empty.log OUT "0\n" ERR "" RC 1)
nc_case(no_test_case ARGS no-case.log OUT "0\n" ERR "" RC 1)
# Norms of opposite sign fail, whatever the sign of their sum; equal norms
# pass under a tolerance of zero.
nc_case(negative_sum ARGS negative-sum.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=1.0 EPS=1e-5, Computed NRM=-3: " RC 1)
nc_case(negative_sum_strict ARGS --strict negative-sum.log OUT "0\n"
        ERR "[FAILED]: END TEST CASE NRM=1.0 EPS=1e-5, Computed NRM=-3: " RC 1)
nc_case(equal_norms_zero_tolerance ARGS --strict equal-norms-eps0.log OUT "1\n" ERR "" RC 0)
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
# Escape sequences and other controls in a failing closing line reach a
# pipe byte for byte (on a terminal they are shown: run_test.cpp).
nc_case(hostile_controls_to_a_pipe
        SH "LC_ALL=C awk 'NR == 2 { sub(/\\r$/, \"\") } NR == 2 { printf \"[FAILED]: %s, Computed NRM=1: \", $0 }' \"$DATA/hostile/controls.log\" >want && ($NC \"$DATA/hostile/controls.log\" 2>&1 >/dev/null | cmp want -) && echo same"
        OUT "same\n" ERR "" RC 0)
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
# Under --strict a failing closing line longer than its chunk is read to its
# end for the fields after the chunk, and no further.
string(REPEAT "x" 250 nc_x250)
string(REPLACE "$W" "Check NRM=1\\nEND TEST CASE NRM=2 ${nc_x250} EPS=1\\n" nc_sh "${nc_gate}")
string(REPLACE "$O" "--strict" nc_sh "${nc_sh}")
nc_case(pipe_failure_long_closing_strict SH "${nc_sh}" TIMEOUT 60
        OUT "0\n" ERR "normcheck: stdin:2: EPS= outside the 254-byte chunk of its END TEST CASE: not read\n[FAILED]: END TEST CASE NRM=2 ${x234}, Computed NRM=1: " RC 1)
# A pause inside a line, even inside a marker, is no end of it.
nc_case(pipe_pause_in_marker
        SH "(printf 'Check NRM=1\\nNRM=9 EN' && sleep 1 && printf 'D TEST CASE\\n') | $NC -"
        OUT "0\n" ERR "[FAILED]: NRM=9 END TEST CASE, Computed NRM=1: " RC 1)
nc_case(pipe_pause_in_line
        SH "(printf 'Check NRM=1.000004\\nEND TEST CASE NRM=1 EP' && sleep 1 && printf 'S=1e-7\\n') | $NC -"
        OUT "0\n" ERR "[FAILED]: END TEST CASE NRM=1 EPS=1e-7, Computed NRM=1: " RC 1)

# --help and --version anywhere among the options, before "--": the first
# of them wins, and no log is read. A bad option before them is named, as
# getopt_long names it; after them it is never read.
set(nc_help "^usage: normcheck \\[OPTION\\]\\.\\.\\. LOG \\[SECONDS\\]\n.*Exit status: 0 passed")
nc_case(help ARGS --help OUT_MATCH "${nc_help}" ERR "" RC 0)
nc_case(version ARGS --version OUT "normcheck ${VERSION}\n" ERR "" RC 0)
nc_case(help_before_log ARGS --help no-such.log 1 OUT_MATCH "${nc_help}" ERR "" RC 0)
nc_case(help_after_options
        SH "$NC --all --report=json --output=never.json --help | head -n 1 && test ! -e never.json"
        OUT "${nc_usage}" ERR "" RC 0)
nc_case(version_after_options ARGS --strict --version no-such.log
        OUT "normcheck ${VERSION}\n" ERR "" RC 0)
nc_case(help_then_version ARGS --help --version OUT_MATCH "${nc_help}" ERR "" RC 0)
nc_case(version_then_help ARGS --version --help OUT "normcheck ${VERSION}\n" ERR "" RC 0)
nc_case(help_then_bad_option ARGS --help --bogus OUT_MATCH "${nc_help}" ERR "" RC 0)
nc_case(help_after_bad_option ARGS --bogus --help OUT ""
        ERR "normcheck: unknown option '--bogus'\n${nc_usage}" RC 2)
nc_case(help_after_bad_value ARGS --report=xml --help OUT ""
        ERR "normcheck: --report: unknown format 'xml' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(help_with_value ARGS --help=all OUT ""
        ERR "normcheck: bad value for option '--help=all'\n${nc_usage}" RC 2)
# A log named --help: after "--", or as a path. After the log an option is
# a usage error, not SECONDS; after "--" it is SECONDS as written.
nc_case(help_named_log ARGS ./--help OUT "0\n" ERR "normcheck: ./--help: No such file or directory\n" RC 2)
nc_case(help_log_after_end SH "cp \"$DATA/timing.log\" ./--help && $NC -- --help"
        OUT "1\n" ERR "" RC 0)
nc_case(help_after_log ARGS timing.log --help OUT ""
        ERR "normcheck: '--help' after LOG: options go before LOG\n${nc_usage}" RC 2)
nc_case(option_after_log_end ARGS --strict -- timing.log --all OUT "1.25\n"
        ERR "normcheck: timing.log: SECONDS '--all' is not a number\n" RC 1)
nc_case(version_full STDOUT full ARGS --version OUT "" ERR "normcheck: stdout: No space left on device\n" RC 2)

# Ctrl-Z ends a text-mode read on Windows; the log is read as bytes.
nc_case(ctrl_z ARGS ctrl-z.log OUT "1\n" ERR "" RC 0)
nc_case(ctrl_z_stdin ARGS - INPUT ctrl-z.log OUT "1\n" ERR "" RC 0)

# Options before the log. A bad one: a message naming it and the usage line
# on standard error, nothing on standard output, exit 2.
set(nc_pass ../../examples/pass.log)
set(nc_margin_msg "is not a number above 0 and at most 1\n${nc_usage}")
nc_case(option_unknown ARGS --frobnicate ${nc_pass} OUT ""
        ERR "normcheck: unknown option '--frobnicate'\n${nc_usage}" RC 2)
nc_case(option_unknown_after_known ARGS --all --verbose ${nc_pass} OUT ""
        ERR "normcheck: unknown option '--verbose'\n${nc_usage}" RC 2)
nc_case(option_all_with_value ARGS --all=yes ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--all=yes'\n${nc_usage}" RC 2)
nc_case(option_strict_with_value ARGS --strict=1 ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--strict=1'\n${nc_usage}" RC 2)
nc_case(option_report_without_value ARGS --report OUT ""
        ERR "normcheck: option '--report' needs a value\n${nc_usage}" RC 2)
nc_case(option_report_xml ARGS --report=xml ${nc_pass} OUT ""
        ERR "normcheck: --report: unknown format 'xml' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(option_report_upper_case ARGS --report=JSON ${nc_pass} OUT ""
        ERR "normcheck: --report: unknown format 'JSON' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(option_report_empty ARGS --report= ${nc_pass} OUT ""
        ERR "normcheck: --report: unknown format '' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(option_warn_margin_zero ARGS --report=text --warn-margin=0 ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '0' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_above_one ARGS --report=text --warn-margin=1.5 ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '1.5' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_negative ARGS --warn-margin=-0.5 ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '-0.5' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_word ARGS --warn-margin=abc ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: 'abc' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_trailing ARGS --warn-margin=0.5x ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '0.5x' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_nan ARGS --warn-margin=nan ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: 'nan' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_empty ARGS --warn-margin= ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '' ${nc_margin_msg}" RC 2)
nc_case(option_warn_margin_without_value ARGS --all --warn-margin OUT ""
        ERR "normcheck: option '--warn-margin' needs a value\n${nc_usage}" RC 2)
nc_case(option_warn_margin_one ARGS --warn-margin=1 ${nc_pass} OUT "1\n" ERR "" RC 0)
# --color's value: one of its words, as GNU tools spell them; under always
# the messages and a suite's lines coloured into a pipe, the report line of
# a log alone never.
set(nc_colour_msg "(auto, always, never)\n${nc_usage}")
string(ASCII 27 nc_esc)
nc_case(option_color_unknown ARGS --color=blue ${nc_pass} OUT ""
        ERR "normcheck: --color: unknown value 'blue' ${nc_colour_msg}" RC 2)
nc_case(option_color_upper_case ARGS --color=ALWAYS ${nc_pass} OUT ""
        ERR "normcheck: --color: unknown value 'ALWAYS' ${nc_colour_msg}" RC 2)
nc_case(option_color_empty ARGS --color= ${nc_pass} OUT ""
        ERR "normcheck: --color: unknown value '' ${nc_colour_msg}" RC 2)
nc_case(option_color_without_value ARGS --color OUT ""
        ERR "normcheck: option '--color' needs a value\n${nc_usage}" RC 2)
# An escape's unbalanced '[' joins what follows it in a CMake list: ERR last.
nc_case(option_color_always_in_a_pipe ARGS --col=force fail-then-pass.log OUT "0\n" RC 1
        ERR "${nc_esc}[31m${nc_fail_msg}${nc_esc}[0m")
nc_case(option_color_never_suite ARGS --suite --color never fail-then-pass.log
        OUT "0 fail-then-pass.log\n0\n" ERR "fail-then-pass.log: ${nc_fail_msg}\n" RC 1)
nc_case(option_output_without_report ARGS --output=r.json ${nc_pass} OUT ""
        ERR "normcheck: --output needs --report\n${nc_usage}" RC 2)
nc_case(option_output_without_value ARGS --report=json --output OUT ""
        ERR "normcheck: option '--output' needs a value\n${nc_usage}" RC 2)
nc_case(option_output_empty ARGS --report=json --output= ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--output='\n${nc_usage}" RC 2)
# A value as the next argument, as getopt_long takes it: --output FILE LOG
# writes FILE and reads LOG; the next argument is the value whatever it is.
nc_case(option_values_apart
        SH "cp \"$DATA/all.log\" . && $NC --report json --output r.json --warn-margin 0.5 --all all.log 10 || echo \"exit $?\" && grep -c '\"case\": ' r.json"
        OUT "16.5\nexit 1\n5\n"
        ERR "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: \n[FAILED]: END TEST CASE NRM=5, Computed NRM=2: \n"
        RC 0)
nc_case(option_report_apart ARGS --report tap timing.log OUT_MATCH "^TAP version 13\n.*\nok 1 "
        ERR "" RC 0)
# An unambiguous prefix of a long option is the option, as getopt_long has
# it, its value after "=" or apart; an ambiguous one names the candidates.
nc_case(option_prefix ARGS --rep=tap --st timing.log OUT_MATCH "^TAP version 13\n.*\nok 1 "
        ERR "" RC 0)
nc_case(option_prefix_apart ARGS --vers OUT "normcheck ${VERSION}\n" ERR "" RC 0)
nc_case(option_prefix_value_apart ARGS --rep tap --al timing.log OUT_MATCH "^TAP version 13\n.*\nok 1 "
        ERR "" RC 0)
nc_case(option_prefix_ambiguous ARGS --s ${nc_pass} OUT ""
        ERR "normcheck: option '--s' is ambiguous: '--strict', '--suite', '--seconds' or '--shard'\n${nc_usage}" RC 2)
nc_case(option_prefix_ambiguous_value ARGS --files=list ${nc_pass} OUT ""
        ERR "normcheck: option '--files' is ambiguous: '--files-from' or '--files0-from'\n${nc_usage}" RC 2)
nc_case(option_prefix_bad_value ARGS --al=1 ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--al=1'\n${nc_usage}" RC 2)
nc_case(option_value_like_an_option ARGS --report --all ${nc_pass} OUT ""
        ERR "normcheck: --report: unknown format '--all' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(option_margin_apart_bad ARGS --warn-margin 2 ${nc_pass} OUT ""
        ERR "normcheck: --warn-margin: '2' ${nc_margin_msg}" RC 2)
nc_case(option_output_apart_empty SH "$NC --report=json --output '' \"$DATA/timing.log\"" OUT ""
        ERR "normcheck: bad value for option '--output='\n${nc_usage}" RC 2)
# The value taken, no log is left: the usage, and no report made.
nc_case(option_output_apart_without_log
        SH "$NC --report=json --output r.json || test ! -e r.json && echo none"
        OUT "none\n" ERR "${nc_usage}" RC 0)
# --output=- is standard output, as without --output: the report in place
# of the report line, and no file named "-" (./- is one).
nc_case(option_output_stdout
        SH "$NC --report=tap --output=- \"$DATA/timing.log\" 1 >a && $NC --report=tap \"$DATA/timing.log\" 1 >b && $NC --report tap --output - - 1 <\"$DATA/timing.log\" >c && $NC --report=tap --output=r --output=- \"$DATA/timing.log\" 1 >d && cmp a b && cmp a d && grep -c '^ok 1 ' c && test ! -e ./- && test ! -e r && $NC --report=tap --output=./- \"$DATA/timing.log\" 1 && grep -c '^ok 1 ' ./-"
        OUT "1\n2.25\n1\n" ERR "" RC 0)
nc_case(option_output_stdout_without_report ARGS --output=- ${nc_pass} OUT ""
        ERR "normcheck: --output needs --report\n${nc_usage}" RC 2)
# A report that cannot be created is trouble before the scan: no verdict.
nc_case(option_output_uncreatable ARGS --report=json --output=no-such-dir/r.json fail-then-pass.log
        OUT "" ERR "normcheck: no-such-dir/r.json: No such file or directory\n" RC 2)
nc_case(option_output_directory ARGS --report=tap --output=. ${nc_pass} POSIX
        OUT "" ERR "normcheck: .: Is a directory\n" RC 2)
# One that cannot be written: the report line is still written.
nc_case(option_output_full ARGS --report=json --output=/dev/full ${nc_pass} POSIX
        OUT "1\n" ERR "normcheck: /dev/full: No space left on device\n" RC 2)
nc_case(option_output_full_junit ARGS --all --report=junit --output=/dev/full fail-then-pass.log POSIX
        OUT "0\n" ERR "${nc_fail_msg}\nnormcheck: /dev/full: No space left on device\n" RC 2)
nc_case(option_report_stdout_full ARGS --report=text ${nc_pass} STDOUT full
        OUT "" ERR "normcheck: stdout: No space left on device\n" RC 2)
# A report FILE that is the log itself, by any name, would empty it before
# it is read: trouble before the scan, and the log stays whole.
nc_case(option_output_is_the_log POSIX
        SH "cp \"$DATA/timing.log\" x.log && ln -s x.log y.log && ( $NC --report=json --output=x.log x.log || $NC --all --report=text --output=./x.log y.log || $NC --report=tap --output=y.log - <x.log || cat x.log )"
        OUT "(CPU,REAL): 1.25 3.0\nCheck NRM=1\nEND TEST CASE NRM=1\n"
        ERR "normcheck: x.log: the report would overwrite the log\nnormcheck: ./x.log: the report would overwrite the log\nnormcheck: y.log: the report would overwrite the log\n" RC 0)
# A FILE that is no regular file, the log's own device included, is never
# emptied by opening it: no refusal.
nc_case(option_output_is_the_log_not_regular ARGS --report=text --output=/dev/null /dev/null POSIX
        OUT "0\n" ERR "" RC 1)
# The report's file is written whole or not at all: to a temporary file in
# its folder, renamed over it at the end. A write that fails (here the file
# size limit, with SIGXFSZ ignored) leaves the earlier report as it was,
# its mode kept, and no temporary file. (A suite's temporary files count
# under the limit too: the full file system of Run.* stands in for it.)
nc_case(output_failed_write_keeps_the_earlier_report
        SH "seq 20 | awk '{ print \"Check NRM= 1\" ORS \"END TEST CASE c\" $1 \" NRM=1\" }' >a.log
echo old >r.json && chmod 604 r.json
trap '' XFSZ
(ulimit -f 2 && $NC --all --report=json --output=r.json a.log)
echo \"exit $?\"
cat r.json && stat -c %a r.json && ls -A"
        OUT "1\nexit 2\nold\n604\na.log\nr.json\n"
        ERR "normcheck: r.json: File too large\n" RC 0)
# A folder removed while the report is written: the rename finds no folder,
# which is trouble (the log a FIFO that is written only once the report's
# file is open and its folder gone), for a log and for a suite.
nc_case(output_folder_removed TIMEOUT 60
        SH "mkfifo log.log
for s in '' --suite
do mkdir out
$NC $s --report=json --output=out/r.json log.log &
exec 3>log.log
rm -r out
cat \"$DATA/timing.log\" >&3
exec 3>&-
wait $!
echo \"exit $?\"
done
ls -A"
        OUT "1\nexit 2\n1 log.log\n1\nexit 2\nlog.log\n"
        ERR "normcheck: out/r.json: No such file or directory\nnormcheck: out/r.json: No such file or directory\n" RC 0)
# A symbolic link as the report's file, a chain of them, relative ones: the
# file they end at is replaced, the links stay links; a dangling one makes
# its target. An earlier report keeps its mode, a new one has 0666 less the
# umask. A FIFO, and standard output by name, are written directly.
nc_case(output_through_symbolic_links
        SH "cp \"$DATA/timing.log\" t.log && echo old >t.json && chmod 604 t.json && ln -s t.json l1 && ln -s l1 l2 && mkdir d && ln -s ../l2 d/rel && ln -s new.json dangling
(trap '' XFSZ && ulimit -f 1 && $NC --report=html --output=d/rel t.log)
cat t.json && umask 027 && $NC --report=json --output=d/rel t.log && $NC --report=tap --output=dangling t.log && test -L l1 && test -L l2 && test -L d/rel && test -L dangling && stat -c '%a %n' t.json new.json && grep -c '\"case\": ' t.json && ls -A . d && mkfifo p && { cat p >got & } && $NC --report=tap --output=p t.log && wait && test -p p && grep -c '^ok 1 ' got && $NC --report=tap --output=/dev/stdout t.log | grep -c '^ok 1 ' && $NC --report=tap --output=/dev/fd/1 t.log | grep -c '^ok 1 ' && ls -A | grep -c normcheck-"
        OUT "1\nold\n1\n1\n604 t.json\n640 new.json\n1\n.:\nd\ndangling\nl1\nl2\nnew.json\nt.json\nt.log\n\nd:\nrel\n1\n1\n1\n1\n0\n"
        ERR "normcheck: d/rel: File too large\n" RC 1)
# Standard output by another name (/dev/stdout, /dev/fd/1, the file it was
# sent to) is standard output, as --output=- is: the report in place of the
# report line or the suite's lines, after what `>>` keeps, never mixed with
# them. Standard error by another name is written where its messages go,
# after what `>>` keeps there.
nc_case(output_names_standard_output POSIX
        SH "cp \"$DATA/timing.log\" \"$DATA/fail-then-pass.log\" . && echo earlier >a.txt && $NC --report=json --output=/dev/stdout timing.log >>a.txt
head -n 2 a.txt
grep -c '^ .summary.: ' a.txt
$NC --report=json --output=b.txt timing.log >b.txt
head -n 1 b.txt
grep -c '^[01]$' b.txt
$NC --suite --report=json --output=/dev/fd/1 timing.log fail-then-pass.log >c.txt 2>/dev/null
grep -c '^[01] ' c.txt
tail -n 1 c.txt | grep -c 'verdict.: 0, .options'
echo earlier >d.txt && $NC --report=json --output=/dev/stderr fail-then-pass.log 2>>d.txt
head -n 1 d.txt && grep -c '^ .summary.: ' d.txt"
        OUT "earlier\n{\"log\": \"timing.log\", \"key\": \"timing.log\",\n1\n{\"log\": \"timing.log\", \"key\": \"timing.log\",\n0\n0\n1\n0\nearlier\n1\n"
        ERR "" RC 0)
# And --tee's copy the same way, before the report line or the message.
nc_case(tee_names_standard_output POSIX
        SH "cp \"$DATA/timing.log\" \"$DATA/fail-then-pass.log\" . && echo earlier >a.txt && $NC --tee=/dev/stdout timing.log >>a.txt && sed -n -e 1p -e 2p -e '$p' a.txt && $NC --tee=/dev/fd/1 timing.log >b.txt && sed -n -e 1p -e '$p' b.txt && $NC --tee=/dev/stderr fail-then-pass.log 2>c.txt\nhead -n 2 c.txt"
        OUT "earlier\n(CPU,REAL): 1.25 3.0\n1\n(CPU,REAL): 1.25 3.0\n1\n0\nCheck NRM= 1.000004\nEND TEST CASE NRM=1.0 EPS=1.0E-07\n"
        ERR "" RC 0)
# --tee's copy and --output's report in one file, by name, by a link or a
# hard link, or a new file that both name: refused before anything is
# written.
nc_case(output_is_the_copy POSIX
        SH "cp \"$DATA/timing.log\" x.log && echo old >old.json && ln -s old.json link.json && ln old.json hard.json && ln -s new.json dangling.json
try() { $NC --tee=$1 --report=json --output=$2 x.log
echo \"exit $?\"
}
try new.json new.json
try ./new.json new.json
try dangling.json new.json
try link.json old.json
try hard.json old.json
try old.json link.json
cat old.json && ls"
        OUT "exit 2\nexit 2\nexit 2\nexit 2\nexit 2\nexit 2\nold\ndangling.json\nhard.json\nlink.json\nold.json\nx.log\n"
        ERR "normcheck: new.json: the report would overwrite the copy of the log\nnormcheck: new.json: the report would overwrite the copy of the log\nnormcheck: new.json: the report would overwrite the copy of the log\nnormcheck: old.json: the report would overwrite the copy of the log\nnormcheck: old.json: the report would overwrite the copy of the log\nnormcheck: link.json: the report would overwrite the copy of the log\n" RC 0)
# Eight runs at once write one report's file, each judging logs of its own
# (a log, and a suite of two): the file is then one run's whole report,
# never a mixture, and no temporary file is left. Three rounds of each.
nc_case(output_concurrent_writers TIMEOUT 300
        SH "for r in 1 2 3 4 5 6 7 8
do seq $((2000 + 100 * r)) | awk -v r=$r '{ print \"Check NRM= \" r ORS \"END TEST CASE r\" r \"_\" $1 \" NRM=\" r }' >l$r.log
done
run() { if test -n \"$s\"
then $NC --suite --all --report=json \"$@\" l$r.log l$((r % 8 + 1)).log
else $NC --all --report=json \"$@\" l$r.log
fi
}
for s in '' --suite
do for r in 1 2 3 4 5 6 7 8
do run >ref$r.json
done
for round in 1 2 3
do for r in 1 2 3 4 5 6 7 8
do run --output=r.json >/dev/null &
done
wait
n=0
for r in 1 2 3 4 5 6 7 8
do cmp -s r.json ref$r.json && n=$((n + 1))
done
echo \"$n whole\"
done
done
ls -A | grep normcheck- || echo none left"
        OUT "1 whole\n1 whole\n1 whole\n1 whole\n1 whole\n1 whole\nnone left\n" ERR "" RC 0)
# "--" ends the options; a log may be named like one. No log: the usage.
nc_case(option_end_then_log_named_like_an_option
        SH "cp \"$DATA/timing.log\" ./--all && $NC -- --all && $NC --strict -- --all 2"
        OUT "1\n3.25\n" ERR "" RC 0)
nc_case(option_end_twice SH "cp \"$DATA/timing.log\" ./-- && $NC -- --"
        OUT "1\n" ERR "" RC 0)
nc_case(option_end_without_log ARGS -- OUT "" ERR "${nc_usage}" RC 2)
nc_case(option_without_log ARGS --all --strict OUT "" ERR "${nc_usage}" RC 2)
# A single dash and a letter is a log; a long option after the log is a
# usage error, which would else be taken as SECONDS and not set.
nc_case(option_single_dash ARGS -x OUT "0\n" ERR "normcheck: -x: No such file or directory\n" RC 2)
nc_case(option_after_log ARGS ${nc_pass} --all OUT ""
        ERR "normcheck: '--all' after LOG: options go before LOG\n${nc_usage}" RC 2)
nc_case(option_after_log_with_report ARGS --report=json ${nc_pass} --strict OUT ""
        ERR "normcheck: '--strict' after LOG: options go before LOG\n${nc_usage}" RC 2)
# Options combined, in any order: the report goes to FILE, the report line
# stays on standard output; one line of the JSON report a case.
nc_case(options_combined
        SH "cp \"$DATA/all.log\" . && $NC --warn-margin=0.5 --output=r.json --strict --report=json --all all.log 10 || echo \"exit $?\" && grep -c '\"case\": ' r.json"
        OUT "16.5\nexit 1\n5\n"
        ERR "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: \nnormcheck: all.log:4: test case judged on a norm that no norm line since the last one set\nnormcheck: all.log:6: test case judged on a norm that no norm line since the last one set\nnormcheck: all.log:8: test case judged on a norm that no norm line since the last one set\n[FAILED]: END TEST CASE NRM=5, Computed NRM=2: \n"
        RC 0)
nc_case(options_repeated
        SH "$NC --report=text --report=json --output=r1 --output=r2 --all --all \"$DATA/timing.log\" && test ! -e r1 && grep -c '\"case\": ' r2"
        OUT "1\n1\n" ERR "" RC 0)

# --all: every case judged, each failure message on a line of its own, the
# run state carried on as the scan would, the verdict 0 when any failed
# (though the last passed), the time sum of the whole log.
set(nc_all_msg1 "[FAILED]: END TEST CASE NRM=3, Computed NRM=2: ")
set(nc_all_msg2 "[FAILED]: END TEST CASE NRM=5, Computed NRM=2: ")
nc_case(all ARGS --all all.log OUT "0\n" ERR "${nc_all_msg1}\n${nc_all_msg2}\n" RC 1)
nc_case(all_timing ARGS --all all.log 10 OUT "16.5\n" ERR "${nc_all_msg1}\n${nc_all_msg2}\n" RC 1)
nc_case(all_default ARGS all.log OUT "0\n" ERR "${nc_all_msg1}" RC 1)
nc_case(all_default_timing ARGS all.log 10 OUT "11\n" ERR "${nc_all_msg1}" RC 1)
nc_case(all_fail_then_pass ARGS --all fail-then-pass.log 1 OUT "10\n" ERR "${nc_fail_msg}\n" RC 1)
nc_case(all_pass ARGS --all ${nc_pass} OUT "1\n" ERR "" RC 0)
nc_case(all_no_case ARGS --all no-case.log OUT "0\n" ERR "" RC 1)
nc_case(all_stdin ARGS --all - INPUT all.log OUT "0\n" ERR "${nc_all_msg1}\n${nc_all_msg2}\n" RC 1)

# --tee=FILE: the log copied to FILE as it is read, whatever else the run
# does with it.
nc_case(option_tee_copies_the_log
        SH "cp \"$DATA/all.log\" . && $NC --tee=copy.log --all --report=json --output=r.json all.log 10 || cmp copy.log all.log && echo same"
        OUT "16.5\nsame\n" ERR "${nc_all_msg1}\n${nc_all_msg2}\n" RC 0)
# Each block is in the copy as soon as it is read: the writer sends the
# second case only once the copy holds the first (a copy made at the end
# hangs, and fails on the timeout).
nc_case(option_tee_as_it_is_read TIMEOUT 60
        SH "{ printf 'Check NRM=1\\nEND TEST CASE NRM=1\\n' && until grep -q 'CASE NRM=1' copy.log 2>/dev/null
do sleep 0.1
done && printf 'END TEST CASE NRM=2\\n'
} | $NC --tee=copy.log -
s=$?
cat copy.log && exit $s"
        OUT "0\nCheck NRM=1\nEND TEST CASE NRM=1\nEND TEST CASE NRM=2\n"
        ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: " RC 1)
# A run that stops at a failure keeps in the copy what it read up to there;
# the writer then breaks its pipe.
string(REPLACE "$O" "--tee=copy.log" nc_sh "${nc_fail}")
nc_case(option_tee_pipe_failure_ends_run TIMEOUT 60 SH "${nc_sh}\ns=$?\ncat copy.log && exit $s"
        OUT "0\nCheck NRM=1\nEND TEST CASE NRM=2\n" ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: " RC 1)
# A copy that cannot be created is trouble before the scan; one that cannot
# be written is named after it; one that is the log itself, by any name,
# would empty it before it is read.
nc_case(option_tee_uncreatable ARGS --tee=no-such-dir/copy.log ${nc_pass}
        OUT "" ERR "normcheck: no-such-dir/copy.log: No such file or directory\n" RC 2)
nc_case(option_tee_full ARGS --tee=/dev/full ${nc_pass} POSIX
        OUT "1\n" ERR "normcheck: /dev/full: No space left on device\n" RC 2)
nc_case(option_tee_is_the_log POSIX
        SH "cp \"$DATA/timing.log\" x.log && ln -s x.log y.log && ( $NC --tee=x.log x.log || $NC --tee=y.log - <x.log || cat x.log )"
        OUT "(CPU,REAL): 1.25 3.0\nCheck NRM=1\nEND TEST CASE NRM=1\n"
        ERR "normcheck: x.log: the copy would overwrite the log\nnormcheck: y.log: the copy would overwrite the log\n" RC 0)
nc_case(option_tee_suite ARGS --suite --tee=copy.log ${nc_pass} OUT ""
        ERR "normcheck: --tee copies one log, not a suite\n${nc_usage}" RC 2)
# "-" is standard output, which carries the report line.
foreach(nc_bad "empty;--tee=" "stdout;--tee=-")
  list(GET nc_bad 1 nc_arg)
  list(GET nc_bad 0 nc_bad)
  nc_case(option_tee_${nc_bad} ARGS ${nc_arg} ${nc_pass} OUT ""
          ERR "normcheck: bad value for option '${nc_arg}'\n${nc_usage}" RC 2)
endforeach()

# --baseline: a drift is the run's own verdict, a finding under --strict; a
# baseline that is not a report is trouble before the log is read.
nc_case(baseline_drift ARGS --baseline=baseline/pass-drifted.json ${nc_pass} OUT "1\n" ERR "" RC 0)
nc_case(baseline_drift_strict ARGS --strict --baseline=baseline/pass-drifted.json ${nc_pass}
        OUT "0\n" RC 1 ERR "normcheck: ${nc_pass}:5: computed norm drifted from the baseline's 1.00001 (relative change 5.999940000772526e-06, beyond --drift 1e-06)\n")
nc_case(baseline_drift_wider ARGS --strict --baseline=baseline/pass-drifted.json --drift=1e-5 ${nc_pass}
        OUT "1\n" ERR "" RC 0)
# A log's key beside its path: from the current folder, and from --root's,
# relative or absolute; standard input's is "-".
nc_case(root_keys POSIX
        SH "mkdir -p w/h && cp \"$DATA/timing.log\" w/h/a.log && cd w/h && $NC --report=json ../h//a.log | head -n 1 && $NC --report=json --root=.. ./a.log | head -n 1 && $NC --report=json --root ../.. a.log | head -n 1 && $NC --report=json --root=\"$PWD/..\" - <a.log | head -n 1"
        OUT "{\"log\": \"../h//a.log\", \"key\": \"a.log\",\n{\"log\": \"./a.log\", \"key\": \"h/a.log\",\n{\"log\": \"a.log\", \"key\": \"w/h/a.log\",\n{\"log\": \"stdin\", \"key\": \"-\",\n"
        ERR "" RC 0)
nc_case(root_empty_value ARGS --root= ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--root='\n${nc_usage}" RC 2)
# A baseline that matched no case of the run says so, in every mode, and
# fails the run under --strict: a suite whose logs are not the baseline's,
# and a log alone that a suite's baseline does not have (where "./h/a.log"
# is the baseline's "h/a.log"); a log without a case has none to match. Each command's exit status, then its
# output and its messages (their ";" matched as any byte, which the table
# cannot hold).
nc_case(baseline_no_case_in_suite POSIX
        SH "mkdir baseline && cp \"$DATA/baseline/pass-drifted.json\" baseline/ && cp \"$DATA/timing.log\" . && $NC --suite --baseline=baseline/pass-drifted.json timing.log >out 2>err\necho $?\ncat out err\n$NC --suite --strict --baseline=baseline/pass-drifted.json timing.log >out 2>err\necho $?\ncat out err"
        OUT_MATCH "^0\n1 timing.log\n1\nnormcheck: baseline/pass-drifted.json: no case of this run is in the baseline. are the logs named alike[?]\n1\n1 timing.log\n0\nnormcheck: baseline/pass-drifted.json: no case of this run is in the baseline. are the logs named alike[?]\nnormcheck: ../../examples/pass.log: a log of the baseline, not in the suite [(]1 case missing[)]\n$"
        ERR "" RC 0)
nc_case(baseline_no_case_of_a_log POSIX
        SH "mkdir h && cp \"$DATA/timing.log\" h/a.log && cp h/a.log b.log && $NC --suite --all --report=json --output=base.json h >/dev/null && $NC --strict --baseline=base.json ./h/a.log && $NC --baseline=base.json b.log 2>&1 && $NC --report=json --baseline=base.json b.log 2>/dev/null | grep -c 'named alike' && $NC --strict --baseline=base.json b.log 2>&1\necho $?\n: >e.log\n$NC --baseline=base.json e.log 2>&1\necho $?"
        OUT_MATCH "^1\nnormcheck: base.json: no case of this run is in the baseline. are the logs named alike[?]\n1\n1\nnormcheck: base.json: no case of this run is in the baseline. are the logs named alike[?]\n0\n1\n0\n1\n$"
        ERR "" RC 0)
nc_case(baseline_other_tool ARGS --baseline=baseline/other-tool.json --report=json --output=x.json ${nc_pass} OUT ""
        ERR "normcheck: baseline/other-tool.json: not a report of normcheck's: it begins with \"tests\"\n" RC 2)
nc_case(baseline_no_file ARGS --baseline=no-such.json ${nc_pass} OUT ""
        ERR "normcheck: no-such.json: No such file or directory\n" RC 2)
nc_case(baseline_empty_value ARGS --baseline= ${nc_pass} OUT ""
        ERR "normcheck: bad value for option '--baseline='\n${nc_usage}" RC 2)
nc_case(drift_needs_baseline ARGS --drift=1e-3 ${nc_pass} OUT ""
        ERR "normcheck: --drift needs --baseline\n${nc_usage}" RC 2)
foreach(nc_drift negative:-1 infinite:inf nan:nan text:1x)
  string(REPLACE ":" ";" nc_drift "${nc_drift}")
  list(GET nc_drift 0 nc_name)
  list(GET nc_drift 1 nc_value)
  nc_case(drift_${nc_name} ARGS --baseline=baseline/pass-drifted.json --drift=${nc_value} ${nc_pass} OUT ""
          ERR "normcheck: --drift: '${nc_value}' is not a finite number of at least 0\n${nc_usage}" RC 2)
endforeach()
# --cpu-drift: a fraction of at least 0, with a baseline; a CPU time that
# grew by more than it is slower, under --strict a failure (pass.log's case
# took 0.1 s, as the baseline's did: not slower, even at 0).
foreach(nc_cpu negative:-0.1 infinite:inf nan:nan text:1x empty:)
  string(REPLACE ":" ";" nc_cpu "${nc_cpu}")
  list(GET nc_cpu 0 nc_name)
  list(LENGTH nc_cpu nc_n)
  set(nc_value "")
  if(nc_n GREATER 1)
    list(GET nc_cpu 1 nc_value)
  endif()
  nc_case(cpu_drift_${nc_name} ARGS --baseline=baseline/pass-drifted.json --cpu-drift=${nc_value} ${nc_pass} OUT ""
          ERR "normcheck: --cpu-drift: '${nc_value}' is not a finite number of at least 0\n${nc_usage}" RC 2)
endforeach()
nc_case(cpu_drift_needs_baseline ARGS --cpu-drift=0.5 ${nc_pass} OUT ""
        ERR "normcheck: --cpu-drift needs --baseline\n${nc_usage}" RC 2)
nc_case(cpu_drift_zero ARGS --strict --baseline=baseline/pass-drifted.json --drift=1e-5 --cpu-drift=0 ${nc_pass}
        OUT "1\n" ERR "" RC 0)
nc_case(cpu_drift_slower SH "printf '(CPU,REAL): 1 1\\nCheck NRM= 1\\nEND TEST CASE a NRM=1\\n' >b.log && printf '(CPU,REAL): 1.5 1\\nCheck NRM= 1\\nEND TEST CASE a NRM=1\\n' >a.log && $NC --report=json --output=b.json b.log && $NC --strict --baseline=b.json --cpu-drift=0.5 a.log && $NC --strict --baseline=b.json --cpu-drift=0.4 a.log"
        OUT "1\n1\n0\n" ERR "normcheck: a.log:3: CPU time 1.5 s, the baseline's 1 s: grown beyond --cpu-drift 0.4\n" RC 1)
# --label: the run's name in every format, quoted as each quotes text, once
# a report (and in a suite's JUnit report, in each log's test suite).
# (";" shown as ",": CMake takes it apart)
set(nc_sh "cp \"$DATA/timing.log\" . && for f in text json junit tap github html\ndo $NC $S --label='v1 <a&b> 100%' --report=$f \"$DATA/../../examples/pass.log\" $L | grep -o 'label.*100%[^ ]*' | tr '\\\\073' ,\ndone")
string(REPLACE "$S" "" nc_cmd "${nc_sh}")
string(REPLACE "$L" "" nc_cmd "${nc_cmd}")
nc_case(label_in_reports SH "${nc_cmd}" ERR "" RC 0
        OUT "label v1 <a&b> 100%\nlabel\": \"v1 <a&b> 100%\"}}\nlabel\" value=\"v1 &lt,a&amp,b&gt, 100%\"/>\nlabel v1 <a&b> 100%\nlabel v1 <a&b> 100%25%0Alog\nlabel\">label v1 &lt,a&amp,b&gt, 100%</p>\n")
string(REPLACE "$S" "--suite" nc_cmd "${nc_sh}")
string(REPLACE "$L" "timing.log" nc_cmd "${nc_cmd}")
nc_case(label_in_suite_reports SH "${nc_cmd}" ERR "" RC 0
        OUT "label v1 <a&b> 100%\nlabel\": \"v1 <a&b> 100%\",\nlabel\" value=\"v1 &lt,a&amp,b&gt, 100%\"/>\nlabel\" value=\"v1 &lt,a&amp,b&gt, 100%\"/>\nlabel v1 <a&b> 100%\nlabel v1 <a&b> 100%25%0Alogs\nlabel\">label v1 &lt,a&amp,b&gt, 100%</p>\n")
string(REPEAT "x" 257 nc_x257)
foreach(nc_label "empty:bad value for option '--label='" "long:--label: longer than 256 bytes"
        "report:--label needs --report")
  string(REGEX REPLACE ":.*" "" nc_name "${nc_label}")
  string(REGEX REPLACE "^[a-z]*:" "" nc_err "${nc_label}")
  set(nc_args --report=json --label=)
  if(nc_name STREQUAL "long")
    set(nc_args --report=json --label=${nc_x257})
  elseif(nc_name STREQUAL "report")
    set(nc_args --label=v1)
  endif()
  nc_case(label_${nc_name} ARGS ${nc_args} ${nc_pass} OUT "" ERR "normcheck: ${nc_err}\n${nc_usage}" RC 2)
endforeach()
# (the byte that is not UTF-8 shown here as X)
nc_case(label_not_utf8 SH "$NC --report=json --label=\"$(printf 'v\\\\377')\" \"$DATA/../../examples/pass.log\" 2>&1 | tr '\\\\377' X"
        OUT "normcheck: --label: 'vX' is not UTF-8\n${nc_usage}" ERR "" RC 0)
nc_case(baseline_stdin ARGS --baseline=- ${nc_pass} INPUT baseline/pass-drifted.json OUT ""
        ERR "normcheck: --baseline: standard input ('-') is not accepted: a baseline is a file\n${nc_usage}" RC 2)
# Hostile baselines and shards, made on the fly: each refused as soon as the
# first byte at fault is seen, in 64 MiB of address space, its message
# quoting a short prefix at most. A FIFO is read in one pass.
set(nc_sh_pass "\"$DATA/../../examples/pass.log\"")
string(REPEAT "\\\\x00" 40 nc_nuls)
nc_case(baseline_dev_zero LIMIT TIMEOUT 60 SH "$NC --baseline=/dev/zero ${nc_sh_pass}" OUT ""
        ERR "normcheck: /dev/zero: not a report of normcheck's: it begins with \"${nc_nuls}\"...\n" RC 2)
nc_case(baseline_dev_urandom LIMIT TIMEOUT 60
        SH "$NC --baseline=/dev/urandom ${nc_sh_pass} 2>err\necho $?\ntest $(wc -c <err) -le 300 && grep -c '^normcheck: /dev/urandom: ' err"
        OUT "2\n1\n" ERR "" RC 0)
nc_case(baseline_name_100_mib LIMIT TIMEOUT 60
        SH "(printf '{\"log\": \"' && head -c 104857600 /dev/zero | tr -c a a) >base.json && $NC --baseline=base.json ${nc_sh_pass}"
        OUT "" ERR "normcheck: base.json: not a report of normcheck's: a string longer than its reports have at byte 8\n" RC 2)
nc_case(baseline_name_1_gib_fifo LIMIT TIMEOUT 60
        SH "mkfifo base.json && { (printf '{\"log\": \"' && head -c 1073741824 /dev/zero | tr -c a a) >base.json 2>/dev/null & } && $NC --baseline=base.json ${nc_sh_pass}"
        OUT "" ERR "normcheck: base.json: not a report of normcheck's: a string longer than its reports have at byte 8\n" RC 2)
nc_case(baseline_blanks_1_gib_fifo LIMIT TIMEOUT 60
        SH "mkfifo base.json && { (printf '{\"log\":' && head -c 1073741824 /dev/zero | tr -c ' ' ' ') >base.json 2>/dev/null & } && $NC --baseline=base.json ${nc_sh_pass}"
        OUT "" ERR "normcheck: base.json: not a report of normcheck's: more blanks in a row than its reports have at byte 11\n" RC 2)
nc_case(baseline_unknown_key_100_mib LIMIT TIMEOUT 60
        SH "(printf '{\"log\": \"a.log\", \"' && head -c 104857600 /dev/zero | tr -c k k && printf '\": 1}\\n') >base.json && $NC --baseline=base.json ${nc_sh_pass}"
        OUT "" ERR "normcheck: base.json: not a report of normcheck's: a string longer than its reports have at byte 17\n" RC 2)
nc_case(merge_name_100_mib LIMIT TIMEOUT 60
        SH "$NC --suite --report=json --output=shard.json ${nc_sh_pass} >/dev/null && (head -n 1 shard.json && printf '{\"log\": \"' && head -c 104857600 /dev/zero | tr -c a a && printf '\",\\n' && tail -n +3 shard.json) >big.json && $NC --merge big.json"
        OUT "" ERR "normcheck: big.json: not a report of normcheck's: a string longer than its reports have at byte 19\n" RC 2)
# --merge: suites' reports only, under their own options; its usage after
# its errors.
set(nc_merge_usage "usage: normcheck --merge [--report=FORMAT [--output=FILE]] [--jobs=N] REPORT...\n")
nc_case(merge_nothing ARGS --merge OUT ""
        ERR "normcheck: --merge needs the JSON reports of the shards\n${nc_merge_usage}" RC 2)
nc_case(merge_own_option ARGS --merge --strict baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --strict\n${nc_merge_usage}" RC 2)
nc_case(merge_root ARGS --merge --root=x baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --root\n${nc_merge_usage}" RC 2)
nc_case(merge_seconds ARGS --merge --seconds=1 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --seconds\n${nc_merge_usage}" RC 2)
nc_case(merge_list ARGS --files-from=suite-list.txt --merge baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --files-from\n${nc_merge_usage}" RC 2)
nc_case(merge_bad_option_before ARGS --report xml --mer baseline/pass-drifted.json OUT ""
        ERR "normcheck: --report: unknown format 'xml' (text, json, junit, tap, html or github)\n${nc_merge_usage}" RC 2)
nc_case(merge_with_shard ARGS --merge --shard=1/2 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --shard\n${nc_merge_usage}" RC 2)
nc_case(merge_bad_jobs ARGS --merge -j 0 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --jobs: '0' is not a count from 1 to 1024\n${nc_merge_usage}" RC 2)
nc_case(merge_stdin ARGS --merge - INPUT baseline/pass-drifted.json OUT ""
        ERR "normcheck: --merge: standard input ('-') is not accepted: a shard is a file\n${nc_merge_usage}" RC 2)
# More shards than the limit of open files: each is open while it is read,
# on as many threads as leave room for them (their count and the limit,
# which an emulator's own files change, as N and L).
set(nc_told "s/[0-9]* threads*, as the limit of open files ([0-9]*)/N threads, as the limit of open files (L)/")
nc_case(merge_file_limit TIMEOUT 120
        SH "mkdir d && i=10 && while [ $i -lt 70 ]\ndo printf 'Check NRM= 1\\nEND TEST CASE NRM=1\\n' >d/l$i.log && $NC --suite --report=json --output=s$i.json d/l$i.log >/dev/null && i=$((i+1))\ndone && $NC --suite --report=junit d >want && prlimit --nofile=32 $NC --merge --jobs=16 --report=junit s*.json >got 2>err\ns=$?\nsed '${nc_told}' err >&2 && cmp want got && echo \"same, exit $s\""
        OUT "same, exit 0\n" ERR "normcheck: --jobs=16: N threads, as the limit of open files (L) allows\n" RC 0)
# --jobs sets the merge's threads: the same report on any count.
nc_case(merge_jobs SH "cp \"$DATA/timing.log\" \"$DATA/fail-then-pass.log\" . && $NC --suite --report=json --output=a.json timing.log >/dev/null && $NC --suite --report=json --output=b.json fail-then-pass.log 2>/dev/null >/dev/null\n$NC --suite --report=junit timing.log fail-then-pass.log 2>/dev/null >want\nfor j in --jobs=1 '-j 2' --jobs=3\ndo $NC --merge $j --report=junit a.json b.json >got\ncmp want got || exit 9\ndone && echo same"
        OUT "same\n" ERR "" RC 0)
nc_case(merge_one_log ARGS --merge baseline/pass-drifted.json OUT ""
        ERR "normcheck: baseline/pass-drifted.json: not a suite's report: no suite summary\n" RC 2)

# --trend: the JSON reports of runs, under no option of judging a log; a
# report that cannot be read is named and ends it, exit 2, before a word of
# the trend is written.
set(nc_trend_usage "usage: normcheck --trend [--report=FORMAT [--output=FILE]] [--jobs=N] [--strict] [--drift=F] REPORT...\n")
nc_case(trend_nothing ARGS --trend OUT ""
        ERR "normcheck: --trend needs the JSON reports of the runs\n${nc_trend_usage}" RC 2)
nc_case(trend_own_option ARGS --trend --all baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --all\n${nc_trend_usage}" RC 2)
nc_case(trend_with_merge ARGS --merge --trend baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --merge\n${nc_trend_usage}" RC 2)
nc_case(trend_bad_drift ARGS --trend -j 2 --drift=x baseline/pass-drifted.json OUT ""
        ERR "normcheck: --drift: 'x' is not a finite number of at least 0\n${nc_trend_usage}" RC 2)
nc_case(trend_stdin ARGS --trend - INPUT baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend: standard input ('-') is not accepted: a run's report is a file\n${nc_trend_usage}" RC 2)
nc_case(trend_not_a_report ARGS --trend baseline/pass-drifted.json baseline/other-tool.json OUT ""
        ERR "normcheck: baseline/other-tool.json: not a report of normcheck's: it begins with \"tests\"\n" RC 2)
nc_case(trend_no_report ARGS --trend baseline/pass-drifted.json no-such.json OUT ""
        ERR "normcheck: no-such.json: No such file or directory\n" RC 2)
nc_case(trend_label ARGS --trend --label=x baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --label\n${nc_trend_usage}" RC 2)
nc_case(trend_cpu_drift ARGS --trend --cpu-drift=0.5 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --cpu-drift\n${nc_trend_usage}" RC 2)
nc_case(trend_shard ARGS --trend --shard=1/2 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --shard\n${nc_trend_usage}" RC 2)
nc_case(trend_root ARGS --trend --root=. baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --root\n${nc_trend_usage}" RC 2)
nc_case(trend_tolerances ARGS --trend --tolerances=policy/all.tol baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --tolerances\n${nc_trend_usage}" RC 2)
nc_case(trend_atol ARGS --trend --atol=0 baseline/pass-drifted.json OUT ""
        ERR "normcheck: --trend reads reports: not with --atol\n${nc_trend_usage}" RC 2)
# --jobs sets the threads that read the runs: the same trend on any count.
nc_case(trend_jobs SH "cp \"$DATA/timing.log\" a.log && for i in 1 2 3 4 5\ndo $NC --all --report=json --output=r$i.json a.log >/dev/null && printf 'Check NRM= 1.00000%s\\nEND TEST CASE NRM=1\\n' $i >>a.log\ndone && $NC --trend --report=json r?.json >want\nfor j in --jobs=1 '-j 2' --jobs=3\ndo $NC --trend $j --report=json r?.json >got\ncmp want got || exit 9\ndone && grep -c '\"state\": \"appeared\"' want"
        OUT "4\n" ERR "" RC 0)
# A run that cannot be read leaves the trend's report as it was.
nc_case(trend_output_kept SH "printf old >t.json && $NC --trend --report=json --output=t.json \"$DATA/baseline/pass-drifted.json\" \"$DATA/baseline/other-tool.json\" 2>/dev/null\necho $? && cat t.json"
        OUT "2\nold" ERR "" RC 0)
nc_case(trend_stdout_full ARGS --trend baseline/pass-drifted.json STDOUT full OUT ""
        ERR "normcheck: stdout: No space left on device\n" RC 2)
nc_case(trend_output_full ARGS --trend --report=tap --output=/dev/full baseline/pass-drifted.json POSIX
        OUT "" ERR "normcheck: /dev/full: No space left on device\n" RC 2)
nc_case(trend_output SH "$NC --trend --report=json --output=t.json \"$DATA/baseline/pass-drifted.json\" && grep -c '\"state\": \"steady\"' t.json"
        OUT "1\n1\n" ERR "" RC 0)

# --strict: every way in which the log lets a broken run pass is a finding,
# "normcheck: LOG:LINE: what" on standard error as it is found, with the
# verdict 0 and exit 1; the scan goes on. Each log shows one finding (some
# bring a second along), and is run twice: with --strict, and without it,
# where it keeps the verdict, output and status it always had.
#   nc_strict(NAME LOG ERR text [OUT text] [ARGS seconds...]
#             PLAIN_OUT text PLAIN_ERR text PLAIN_RC status)
macro(nc_strict name log)
  cmake_parse_arguments(S "" "ERR;OUT;PLAIN_OUT;PLAIN_ERR;PLAIN_RC" "ARGS" ${ARGN})
  if(NOT DEFINED S_OUT)
    set(S_OUT "0\n")
  endif()
  nc_case(strict_${name} ARGS --strict ${log} ${S_ARGS} OUT "${S_OUT}" ERR "${S_ERR}" RC 1)
  nc_case(plain_${name} ARGS ${log} ${S_ARGS} OUT "${S_PLAIN_OUT}" ERR "${S_PLAIN_ERR}"
          RC ${S_PLAIN_RC})
endmacro()
set(nc_no_number "norm line without a number that can be read\n")
set(nc_stale "test case judged on a norm that no norm line since the last one set\n")
set(nc_open "the log ends inside a test case: a norm line after the last closing line\n")
set(nc_fortran "number with a Fortran exponent (D) read without its exponent\n")
set(nc_hex "number in hexadecimal form (0x) read as its leading 0\n")
set(nc_unended "the log ends inside a marker line, without its line end\n")
set(nc_cut "END TEST CASE cut by the edge of a 254-byte chunk: not judged\n")
set(nc_nul "END TEST CASE behind a NUL byte: not judged\n")
set(nc_outside "outside the 254-byte chunk of its END TEST CASE: not read\n")
set(nc_no_expected "test case judged on an expected norm that its closing line does not give\n")
set(nc_field_nul "behind a NUL byte in the chunk of its END TEST CASE: not read\n")
set(nc_unread "without a number that can be read\n")
set(nc_s "normcheck: strict/")
string(REPEAT "x" 241 x241)

# A norm line whose number cannot be read: the case is judged on the norm
# of the one before it.
nc_strict(nan strict/nan.log
          ERR "${nc_s}nan.log:3: ${nc_no_number}${nc_s}nan.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_case(strict_nan_stdin ARGS --strict - INPUT strict/nan.log OUT "0\n"
        ERR "normcheck: stdin:3: ${nc_no_number}normcheck: stdin:4: ${nc_stale}" RC 1)
nc_strict(infinity strict/infinity.log
          ERR "${nc_s}infinity.log:3: ${nc_no_number}${nc_s}infinity.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(stars strict/stars.log
          ERR "${nc_s}stars.log:3: ${nc_no_number}${nc_s}stars.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(words strict/words.log
          ERR "${nc_s}words.log:3: ${nc_no_number}${nc_s}words.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(no_number_then_norm strict/no-number-then-norm.log
          ERR "${nc_s}no-number-then-norm.log:1: ${nc_no_number}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# Figures that are not finite, passing and failing.
nc_strict(inf_computed strict/inf-computed.log
          ERR "${nc_s}inf-computed.log:2: computed norm is not finite\n"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(inf_expected strict/inf-expected.log
          ERR "${nc_s}inf-expected.log:2: expected norm is not finite\n"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(inf_tolerance strict/inf-tolerance.log
          ERR "${nc_s}inf-tolerance.log:2: tolerance is not finite\n"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# The findings of a failing closing line come before its message.
nc_strict(inf_norm hostile/inf-norm.log
          ERR "normcheck: hostile/inf-norm.log:2: computed norm is not finite\nnormcheck: hostile/inf-norm.log:4: computed norm is not finite\n[FAILED]: END TEST CASE NRM=1 EPS=-1, Computed NRM=-inf: "
          PLAIN_OUT "0\n" PLAIN_ERR "[FAILED]: END TEST CASE NRM=1 EPS=-1, Computed NRM=-inf: " PLAIN_RC 1)
nc_strict(nan_norm hostile/nan-norm.log
          ERR "normcheck: hostile/nan-norm.log:3: computed norm is not finite\n[FAILED]: END TEST CASE NRM=2, Computed NRM=-nan: "
          PLAIN_OUT "0\n" PLAIN_ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=-nan: " PLAIN_RC 1)
nc_strict(nan_expected hostile/nan-expected.log
          ERR "normcheck: hostile/nan-expected.log:2: expected norm is not finite\n[FAILED]: END TEST CASE NRM=nan, Computed NRM=2: "
          PLAIN_OUT "0\n" PLAIN_ERR "[FAILED]: END TEST CASE NRM=nan, Computed NRM=2: " PLAIN_RC 1)
nc_strict(nan_tolerance hostile/nan-tolerance.log
          ERR "normcheck: hostile/nan-tolerance.log:2: tolerance is not finite\nnormcheck: hostile/nan-tolerance.log:3: ${nc_stale}normcheck: hostile/nan-tolerance.log:3: tolerance is not finite\n[FAILED]: END TEST CASE NRM=2 EPS=-nan, Computed NRM=2: "
          PLAIN_OUT "0\n" PLAIN_ERR "[FAILED]: END TEST CASE NRM=2 EPS=-nan, Computed NRM=2: " PLAIN_RC 1)
# A closing line judged on a norm that no norm line of its own set: none,
# a zero (which never replaces the norm), no norm line in the log at all.
nc_strict(stale strict/stale.log ERR "${nc_s}stale.log:3: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(stale_zero strict/stale-zero.log ERR "${nc_s}stale-zero.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(no_norm_line strict/no-norm-line.log ERR "${nc_s}no-norm-line.log:1: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# The log ends inside a test case: the line of its last norm line.
nc_strict(open_case strict/open-case.log ERR "${nc_s}open-case.log:3: ${nc_open}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(cut_off strict/cut-off.log ERR "${nc_s}cut-off.log:4: ${nc_unended}${nc_s}cut-off.log:4: ${nc_open}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# The log ends inside a marker line, before its line end: a closing line,
# a time line.
nc_strict(closing_unended strict/closing-unended.log ERR "${nc_s}closing-unended.log:2: ${nc_unended}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(time_unended strict/time-unended.log ERR "${nc_s}time-unended.log:3: ${nc_unended}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# A norm in hexadecimal form reads as 0, which leaves the norm as it was.
nc_strict(hex strict/hex.log ERR "${nc_s}hex.log:3: ${nc_hex}${nc_s}hex.log:4: ${nc_stale}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# "END TEST CASE" not judged: cut by the chunk edge (at 250 and at 242, the
# last start that cuts it; at 241 it is whole and judged, its NRM= in the
# next chunk), behind a NUL.
nc_strict(marker_cut strict/marker-cut.log
          ERR "${nc_s}marker-cut.log:4: ${nc_cut}${nc_s}marker-cut.log:3: ${nc_open}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(marker_cut_242 strict/marker-cut-242.log
          ERR "${nc_s}marker-cut-242.log:4: ${nc_cut}${nc_s}marker-cut-242.log:3: ${nc_open}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_case(strict_marker_whole_241 ARGS --strict strict/marker-whole-241.log OUT "0\n"
        ERR "${nc_s}marker-whole-241.log:4: NRM= ${nc_outside}[FAILED]: ${x241}END TEST CASE, Computed NRM=5: " RC 1)
nc_strict(marker_nul strict/marker-nul.log
          ERR "${nc_s}marker-nul.log:4: ${nc_nul}${nc_s}marker-nul.log:3: ${nc_open}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# Fields of a long closing line beyond its chunk: after it, before it, both
# before it, one before and one after.
nc_strict(eps_after strict/eps-after.log ERR "${nc_s}eps-after.log:2: EPS= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# The same, its line 3 bytes into the log: the look for EPS= after the
# chunk starts where the chunk does, near the log's start.
nc_strict(eps_after_line_3 strict/eps-after-line-3.log
          ERR "${nc_s}eps-after-line-3.log:2: ${nc_stale}${nc_s}eps-after-line-3.log:2: EPS= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(nrm_before strict/nrm-before.log ERR "${nc_s}nrm-before.log:4: NRM= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(both_before strict/both-before.log
          ERR "${nc_s}both-before.log:4: NRM= and EPS= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(before_and_after strict/before-and-after.log
          ERR "${nc_s}before-and-after.log:4: NRM= ${nc_outside}${nc_s}before-and-after.log:4: EPS= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(both_after strict/both-after.log
          ERR "${nc_s}both-after.log:4: NRM= and EPS= ${nc_outside}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# A failing closing line's findings after its chunk come before its
# message: the scan reads on to the end of that line, and stops there.
set(nc_after_failing "[FAILED]: END TEST CASE NRM=1 ${x234}, Computed NRM=2: ")
nc_strict(after_failing strict/after-failing.log
          ERR "${nc_s}after-failing.log:2: EPS= ${nc_outside}${nc_after_failing}"
          PLAIN_OUT "0\n" PLAIN_ERR "${nc_after_failing}" PLAIN_RC 1)
nc_case(strict_after_failing_all ARGS --strict --all strict/after-failing.log OUT "0\n"
        ERR "${nc_s}after-failing.log:2: EPS= ${nc_outside}${nc_after_failing}\n${nc_s}after-failing.log:3: ${nc_no_number}${nc_s}after-failing.log:4: ${nc_stale}[FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n"
        RC 1)
# A closing line without NRM= is judged on the expected norm of the case
# before it: a short line, and a long one that holds EPS= after its chunk
# but no NRM= anywhere. (NRM= before or after the chunk is the finding above
# alone.)
nc_strict(no_nrm strict/no-nrm.log ERR "${nc_s}no-nrm.log:4: ${nc_no_expected}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(no_nrm_long strict/no-nrm-long.log
          ERR "${nc_s}no-nrm-long.log:4: EPS= ${nc_outside}${nc_s}no-nrm-long.log:4: ${nc_no_expected}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# Fields behind a NUL in the closing chunk, which the string routines do
# not see: the case is judged on the values before (no finding of a line
# without NRM= too); a failing one writes the finding first.
nc_strict(fields_nul strict/fields-nul.log
          ERR "${nc_s}fields-nul.log:4: NRM= and EPS= ${nc_field_nul}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
set(nc_eps_nul "[FAILED]: END TEST CASE NRM=1 , Computed NRM=2: ")
nc_strict(eps_nul strict/eps-nul.log ERR "${nc_s}eps-nul.log:2: EPS= ${nc_field_nul}${nc_eps_nul}"
          PLAIN_OUT "0\n" PLAIN_ERR "${nc_eps_nul}" PLAIN_RC 1)
# Fields whose number cannot be read leave the values before (and a NRM=
# there is no line without NRM=).
nc_strict(fields_unread strict/fields-unread.log
          ERR "${nc_s}fields-unread.log:4: NRM= and EPS= ${nc_unread}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
# A look-alike after the chunk (EPX=) is no field.
nc_case(strict_look_alike_after ARGS --strict strict/look-alike-after.log OUT "1\n" ERR "" RC 0)
# A Fortran exponent where a number was read: norm, tolerance, expected
# norm, time line (its sum without the exponent).
nc_strict(fortran_norm strict/fortran-norm.log ERR "${nc_s}fortran-norm.log:1: ${nc_fortran}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(fortran_eps strict/fortran-eps.log ERR "${nc_s}fortran-eps.log:2: ${nc_fortran}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(fortran_nrm strict/fortran-nrm.log ERR "${nc_s}fortran-nrm.log:2: ${nc_fortran}"
          PLAIN_OUT "1\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(fortran_time strict/fortran-time.log ARGS 0 OUT "1.5\n"
          ERR "${nc_s}fortran-time.log:2: ${nc_fortran}"
          PLAIN_OUT "1.5\n" PLAIN_ERR "" PLAIN_RC 0)
# A 'D' followed by a letter or a blank begins no exponent: no finding.
nc_case(strict_fortran_letter ARGS --strict strict/fortran-letter.log 0 OUT "2.5\n" ERR "" RC 0)
# No test case; a SECONDS that is not a number (as in a.log b.log).
nc_strict(no_case no-case.log ERR "normcheck: no-case.log: no test case in the log\n"
          PLAIN_OUT "0\n" PLAIN_ERR "" PLAIN_RC 1)
nc_strict(empty empty.log ERR "normcheck: empty.log: no test case in the log\n"
          PLAIN_OUT "0\n" PLAIN_ERR "" PLAIN_RC 1)
nc_strict(seconds_not_a_number strict/a.log ARGS strict/b.log OUT "0.5\n"
          ERR "${nc_s}a.log: SECONDS 'strict/b.log' is not a number\n"
          PLAIN_OUT "0.5\n" PLAIN_ERR "" PLAIN_RC 0)
nc_strict(seconds_trailing strict/a.log ARGS 3s OUT "3.5\n"
          ERR "${nc_s}a.log: SECONDS '3s' is not a number\n"
          PLAIN_OUT "3.5\n" PLAIN_ERR "" PLAIN_RC 0)
nc_case(strict_seconds_empty ARGS --strict strict/a.log EMPTY_ARG OUT "0.5\n"
        ERR "${nc_s}a.log: SECONDS '' is not a number\n" RC 1)
nc_case(strict_seconds_numbers ARGS --strict strict/a.log " 1e1" OUT "10.5\n" ERR "" RC 0)
nc_case(strict_pass ARGS --strict ${nc_pass} OUT "1\n" ERR "" RC 0)
# Findings are written as found and do not stop the scan; a failing case
# stops it, without --all.
nc_strict(then_fail strict/nan-then-fail.log
          ERR "${nc_s}nan-then-fail.log:3: ${nc_no_number}${nc_s}nan-then-fail.log:4: ${nc_stale}[FAILED]: END TEST CASE NRM=2, Computed NRM=1: "
          PLAIN_OUT "0\n" PLAIN_ERR "[FAILED]: END TEST CASE NRM=2, Computed NRM=1: " PLAIN_RC 1)
nc_case(strict_then_fail_all ARGS --strict --all strict/nan-then-fail.log 0 OUT "7\n"
        ERR "${nc_s}nan-then-fail.log:3: ${nc_no_number}${nc_s}nan-then-fail.log:4: ${nc_stale}[FAILED]: END TEST CASE NRM=2, Computed NRM=1: \n"
        RC 1)
# A log that cannot be read stays trouble.
nc_case(strict_missing_log ARGS --strict no-such.log x OUT "0\n"
        ERR "normcheck: no-such.log: SECONDS 'x' is not a number\nnormcheck: no-such.log: No such file or directory\n" RC 2)

# The guide's examples on examples/suite.log, run from the source folder as
# the guide shows them; the text table is read off the guide itself.
set(nc_root "cd \"$DATA/../..\" && ")
set(nc_suite_msg4 "[FAILED]: END TEST CASE NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: ")
set(nc_suite_msg6 "[FAILED]: END TEST CASE NRM=0.3333 EPS=1.0E-04, Computed NRM=0.3337: ")
set(nc_suite_findings "normcheck: examples/suite.log:7: ${nc_no_number}normcheck: examples/suite.log:9: ${nc_fortran}normcheck: examples/suite.log:9: ${nc_stale}")
nc_case(readme_suite SH "${nc_root}$NC examples/suite.log" OUT "0\n" ERR "${nc_suite_msg4}" RC 1)
nc_case(readme_all SH "${nc_root}$NC --all examples/suite.log 10" OUT "12.25\n"
        ERR "${nc_suite_msg4}\n${nc_suite_msg6}\n" RC 1)
nc_case(readme_strict SH "${nc_root}$NC --all --strict examples/suite.log" OUT "0\n"
        ERR "${nc_suite_findings}${nc_suite_msg4}\n${nc_suite_msg6}\n" RC 1)
nc_case(readme_strict_stops SH "${nc_root}$NC --strict examples/suite.log" OUT "0\n"
        ERR "${nc_suite_findings}${nc_suite_msg4}" RC 1)
nc_case(readme_bad_report SH "${nc_root}$NC --report=xml examples/suite.log" OUT ""
        ERR "normcheck: --report: unknown format 'xml' (text, json, junit, tap, html or github)\n${nc_usage}" RC 2)
nc_case(readme_junit_output
        SH "mkdir examples && cp \"$DATA/../../examples/suite.log\" examples && $NC --all --report=junit --output=suite.xml examples/suite.log || grep -c '<testcase ' suite.xml"
        OUT "0\n6\n" ERR "${nc_suite_msg4}\n${nc_suite_msg6}\n" RC 0)
nc_case(readme_html_output
        SH "mkdir examples && cp \"$DATA/../../examples/suite.log\" examples && $NC --all --report=html --output=suite.html examples/suite.log || grep -c '<rect class=.mark ' suite.html"
        OUT "0\n6\n" ERR "${nc_suite_msg4}\n${nc_suite_msg6}\n" RC 0)
nc_case(readme_warn_margin
        SH "${nc_root}$NC --all --warn-margin=0.3 --report=text examples/suite.log 2>/dev/null | grep cases:"
        OUT "6 cases: 4 passed, 2 failed, 1 skipped, 2 near misses, 3 findings\n" ERR "" RC 0)
nc_case(readme_text_table
        SH "sed -n '/^    [$] normcheck --all --report=text examples/,/^[^ ]/p' \"$DATA/../../doc/guide.md\" | sed '1d' | sed '$d' | sed '$d' | sed 's/^    //' >want && (${nc_root}$NC --all --report=text examples/suite.log) >got || test -s want && cmp want got && echo same"
        OUT "same\n" ERR "${nc_suite_msg4}\n${nc_suite_msg6}\n" RC 0 EXTENDED)
# The guide's example of each other report, read off the guide too.
foreach(nc_ex "json|--all --report=json" "junit|--all --strict --report=junit"
    "tap|--strict --report=tap" "github|--all --strict --report=github")
  string(REPLACE "|" ";" nc_ex "${nc_ex}")
  list(GET nc_ex 0 nc_format)
  list(GET nc_ex 1 nc_args)
  nc_case(readme_report_${nc_format}
          SH "sed -n '/^    [$] normcheck ${nc_args} examples/,/^[^ ]/p' \"$DATA/../../doc/guide.md\" | sed '1d' | sed '$d' | sed '$d' | sed 's/^    //' >want && (${nc_root}$NC ${nc_args} examples/suite.log 2>/dev/null) >got || test -s want && cmp want got && echo same"
          OUT "same\n" ERR "" RC 0 EXTENDED)
endforeach()

# A suite: a line a log in operand order, each failure message after its
# log's path, the suite's verdict last; exit 2 where a log cannot be read.
set(nc_suite_fail "fail-then-pass.log: ${nc_fail_msg}\n")
nc_case(suite_two_logs ARGS --suite timing.log fail-then-pass.log
        OUT "1 timing.log\n0 fail-then-pass.log\n0\n" ERR "${nc_suite_fail}" RC 1)
nc_case(suite_passes ARGS --suite -j 2 timing.log ../../examples/pass.log
        OUT "1 timing.log\n1 ../../examples/pass.log\n1\n" ERR "" RC 0)
nc_case(suite_seconds ARGS --suite --seconds=10 timing.log fail-then-pass.log
        OUT "1 1.25 timing.log\n0 0 fail-then-pass.log\n11.25\n" ERR "${nc_suite_fail}" RC 1)
nc_case(suite_unreadable ARGS --suite --jobs=2 timing.log no-such.log
        OUT "1 timing.log\n0 no-such.log\n0\n"
        ERR "normcheck: no-such.log: No such file or directory\n" RC 2)
nc_case(suite_stdin ARGS --suite - timing.log INPUT ../../examples/pass.log
        OUT "1 -\n1 timing.log\n1\n" ERR "" RC 0)
nc_case(suite_list_from_stdin ARGS --suite --files-from=- INPUT suite-list.txt
        OUT "1 timing.log\n0 fail-then-pass.log\n0\n" ERR "${nc_suite_fail}" RC 1)
nc_case(suite_list_and_stdin ARGS --suite --files-from=suite-list.txt - INPUT ../../examples/pass.log
        OUT "1 timing.log\n0 fail-then-pass.log\n1 -\n0\n" ERR "${nc_suite_fail}" RC 1)
nc_case(suite_no_log ARGS --suite OUT ""
        ERR "normcheck: --suite needs a log, a folder or a list of them\n${nc_usage}" RC 2)
# --quiet: the lines of the logs that failed or were not read, then the
# verdict; -q, -z and -j N as one word too.
set(nc_no_such "normcheck: no-such.log: No such file or directory\n")
nc_case(suite_quiet ARGS --suite --quiet timing.log fail-then-pass.log no-such.log
        OUT "0 fail-then-pass.log\n0 no-such.log\n0\n" ERR "${nc_suite_fail}${nc_no_such}" RC 2)
nc_case(suite_quiet_passes ARGS --suite -q timing.log ../../examples/pass.log
        OUT "1\n" ERR "" RC 0)
nc_case(suite_quiet_seconds ARGS --suite -qj2 --seconds=10 timing.log fail-then-pass.log
        OUT "0 0 fail-then-pass.log\n11.25\n" ERR "${nc_suite_fail}" RC 1)
# --null: each line ended with NUL (shown here as |), a path with a line
# end in it as its bytes; with --quiet, and for a merge's lines too.
set(nc_sh "cp \"$DATA/timing.log\" \"$(printf 'two\\nlines.log')\" && cp \"$DATA/fail-then-pass.log\" f.log && ")
nc_case(suite_null SH "${nc_sh}$NC --suite -z two*.log f.log 2>/dev/null | tr '\\\\0' '|'"
        OUT "1 two\nlines.log|0 f.log|0|" ERR "" RC 0)
nc_case(suite_null_quiet SH "${nc_sh}$NC --suite --null -q two*.log f.log 2>/dev/null | tr '\\\\0' '|'"
        OUT "0 f.log|0|" ERR "" RC 0)
nc_case(merge_null_quiet SH "${nc_sh}$NC --suite --report=json --output=s.json two*.log f.log 2>/dev/null >/dev/null\n$NC --merge -zq s.json | tr '\\\\0' '|'\n$NC --merge --null s.json | tr '\\\\0' '|'"
        OUT "0 f.log|0|1 two\nlines.log|0 f.log|0|" ERR "" RC 0)
nc_case(quiet_without_suite ARGS --quiet timing.log OUT ""
        ERR "normcheck: --quiet needs --suite\n${nc_usage}" RC 2)
nc_case(null_without_suite ARGS --null timing.log OUT ""
        ERR "normcheck: --null needs --suite\n${nc_usage}" RC 2)
nc_case(suite_quiet_with_value ARGS --suite --quiet=1 timing.log OUT ""
        ERR "normcheck: bad value for option '--quiet=1'\n${nc_usage}" RC 2)
# Hostile lists, read a name at a time within 64 MiB: an endless one ends
# at its first name that cannot be a log, and a line of 1 GiB is quoted by
# its first bytes alone.
set(nc_rest " (the rest of the list is not read)\n")
nc_case(suite_list0_dev_zero LIMIT TIMEOUT 60 SH "$NC --suite --files0-from=/dev/zero"
        OUT "0\n" ERR "normcheck: /dev/zero:1: invalid zero-length file name${nc_rest}normcheck: no log in the suite\n" RC 2)
nc_case(suite_list_dev_zero LIMIT TIMEOUT 60 SH "$NC --suite --files-from=/dev/zero"
        OUT "0\n" ERR "normcheck: /dev/zero:1: a path with a NUL byte${nc_rest}normcheck: no log in the suite\n" RC 2)
string(REPEAT "x" 32 x32)
nc_case(suite_list_gib_line LIMIT TIMEOUT 60
        SH "cp \"$DATA/timing.log\" . && (echo timing.log && head -c 1073741824 /dev/zero | tr -c x x) | $NC --suite --files-from=-"
        OUT "1 timing.log\n0\n" ERR "normcheck: -:2: file name longer than the system's limit of 4095 bytes: '${x32}...'${nc_rest}" RC 2)
# A suite's text report gives each failing case's reason, the line of a
# finding only where it is another line than the case's.
nc_case(suite_text_failing_cases
        SH "printf 'Check NRM= 1\\nEND TEST CASE x NRM=1.0 EP' >a.log && printf 'Check NRM= 1\\nEND TEST CASE a NRM=1\\nCheck NRM= NaN\\nEND TEST CASE b NRM=1\\n' >b.log && $NC --suite --strict --all --report=text a.log b.log 2>/dev/null | grep FAIL"
        OUT "        FAIL case 1, line 2: the log ends inside a marker line, without its line end\n        FAIL case 2, line 4: line 3: norm line without a number that can be read, and 1 more finding\n"
        ERR "" RC 0)
# A list that cannot be read leaves the suite without its logs: the suite
# does not pass, and each report says why, whatever the logs it has did.
set(nc_lost "normcheck: no-such-list: No such file or directory\n")
nc_case(suite_list_missing ARGS --suite --files-from=no-such-list timing.log
        OUT "1 timing.log\n0\n" ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_text ARGS --suite --report=text --files-from=no-such-list timing.log
        OUT_MATCH "\n1 log: 1 passed, 0 failed, 0 unreadable\n.*\na list or folder of logs could not be read\ncpu 1.25 s\n[0-9]+ bytes read\nverdict 0\n$"
        ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_json ARGS --suite --report=json --files-from=no-such-list timing.log
        OUT_MATCH "\"logs_passed\": 1, .*\"verdict\": 0, \"logs_lost\": true, \"options\"" ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_tap ARGS --suite --report=tap --files-from=no-such-list timing.log
        OUT_MATCH "\nok 1 - timing.log\nnot ok 2 - a list or folder of logs could not be read\n1..2\n.*verdict 0\n$"
        ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_junit ARGS --suite --report=junit --files-from=no-such-list timing.log
        OUT_MATCH "<testsuites name=\"normcheck\" tests=\"2\" failures=\"0\" errors=\"1\" [^\n]*\n  <testsuite name=\"normcheck\" tests=\"1\" failures=\"0\" errors=\"1\" [^\n]*\n[^\n]*\n      <error message=\"a list or folder of logs could not be read\" type=\"list\"/>"
        ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_html ARGS --suite --report=html --files-from=no-such-list timing.log
        OUT_MATCH "<p class=\"verdict fail\">Verdict 0: a list or folder of logs could not be read<"
        ERR "${nc_lost}" RC 2)
nc_case(suite_list_missing_github ARGS --suite --report=github --files-from=no-such-list timing.log
        OUT_MATCH "^::error title=normcheck suite::a list or folder of logs could not be read\n::notice title=normcheck suite failed::logs 1, passed 1, failed 0, unreadable 0%0A.*, verdict 0\n$"
        ERR "${nc_lost}" RC 2)
# Memory that runs out is a message and exit 2, never an abort: a list
# too long for the limit, and a suite whose limit is cut to what it holds
# while its report waits in its temporary file (its first log a FIFO that
# holds it there), which goes, leaving the earlier report as it was (the
# gate's writer waits in the background: the limit may end normcheck
# before it opens the gate). Its
# 20,000 names that are not UTF-8 each add to the suite's summary, and on
# one malloc arena every thread's allocations take more address space.
nc_case(memory_exhausted_list LIMIT_KIB 16384 TIMEOUT 60
        SH "seq -f 'l%06g.log' 1000000 | $NC --suite -j1 --files-from=-"
        OUT "" ERR "normcheck: memory exhausted\n" RC 2)
set(nc_sh "mkdir d && yes x | head -n 20000 | split -l 1 -a 5 -d --additional-suffix=\"$(printf '\\\\377').log\" - d/l && mkfifo gate.log && echo earlier >out.json
MALLOC_ARENA_MAX=1 $NC --suite -j4 --report=json --output=out.json gate.log d >/dev/null &
pid=$!
n=0
until ls -A | grep -q normcheck- || test $n -gt 600
do sleep 0.05
n=$((n + 1))
done
prlimit --pid $pid --as=$(awk '/^VmSize/ { print $2 * 1024 }' /proc/$pid/status)
cat \"$DATA/timing.log\" >gate.log &
wait $pid
s=$?
kill $! 2>/dev/null
cat out.json
ls -A | grep -c normcheck-
exit $s")
nc_case(memory_exhausted_report_intact LIMIT_KIB 262144 TIMEOUT 120 SH "${nc_sh}"
        OUT "earlier\n0\n" ERR "normcheck: memory exhausted\n" RC 2)
# A baseline too large for the limit, read for a single log's report: the
# same message and exit, the earlier report as it was.
set(nc_sh "awk 'BEGIN { while (i++ < 300000) printf \"Check NRM= 1\\\\nEND TEST CASE solver_case_with_a_long_descriptive_name_number_%d NRM=1\\\\n\", i }' >big.log && $NC --all --report=json --output=base.json big.log && echo earlier >out.json && (ulimit -v 16384 && $NC --all --baseline=base.json --report=json --output=out.json big.log)
s=$?
cat out.json
ls -A | grep -c normcheck-
exit $s")
nc_case(memory_exhausted_baseline LIMIT_KIB 262144 TIMEOUT 120 SH "${nc_sh}"
        OUT "1\nearlier\n0\n" ERR "normcheck: memory exhausted\n" RC 2)
# A case removed in the middle of a log of 1,000,000 nameless cases: the
# other cases keep their partners, and the half of the log that waits for
# the alignment at its end waits in a temporary file, not in memory (on one
# CPU, so that the reading threads' stacks do not count).
set(nc_sh "awk 'BEGIN { while (i++ < 1000000) printf \"Check NRM= %d\\\\nEND TEST CASE NRM=%d EPS=1e-5\\\\n\", i, i }' >big.log && $NC --all --report=json --output=base.json big.log && awk 'NR < 999999 || NR > 1000000' big.log >one_gone.log && (ulimit -v 180000 && taskset -c 0 $NC --all --strict --baseline=base.json one_gone.log)")
nc_case(case_removed_from_a_million_within_180000_kib POSIX LIMIT_KIB 1000000 TIMEOUT 120 SH "${nc_sh}"
        OUT "1\n0\n" ERR "normcheck: one_gone.log: 1 case of the baseline missing, the first 'case 500000'\n" RC 1)
# A suite's memory grows by a pointer and a path a log while it waits for
# its turn, not by the log's row: 100,000 logs within 49,000 KiB, on as
# many threads as fit.
nc_case(suite_of_100000_logs_in_49000_kib LIMIT_KIB 49000 TIMEOUT 300
        SH "mkdir -p results/solver_runs && yes 'Check NRM= 1\nEND TEST CASE NRM=1' | head -n 200000 | split -l 2 -a 5 -d --additional-suffix=.log - results/solver_runs/l && $NC --suite results >out
s=$?
wc -l <out
tail -n 1 out
exit $s"
        OUT "100001\n1\n" ERR "" RC 0)
nc_case(suite_stdin_twice ARGS --suite - - OUT ""
        ERR "normcheck: standard input is read once: '-' as a log or a list, not both\n${nc_usage}" RC 2)
nc_case(suite_bad_jobs ARGS --suite --jobs=0 timing.log OUT ""
        ERR "normcheck: --jobs: '0' is not a count from 1 to 1024\n${nc_usage}" RC 2)
nc_case(suite_jobs_without_count ARGS --suite -j OUT ""
        ERR "normcheck: -j needs a count\n${nc_usage}" RC 2)
nc_case(suite_bad_seconds ARGS --suite --seconds=x timing.log OUT ""
        ERR "normcheck: --seconds: 'x' is not a number\n${nc_usage}" RC 2)
nc_case(suite_empty_list_name ARGS --suite --files-from= timing.log OUT ""
        ERR "normcheck: bad value for option '--files-from='\n${nc_usage}" RC 2)
# --shard=K/N: 1 <= K <= N, plain decimal counts; anything else is named.
foreach(nc_row "0/4" "5/4" "1/0" "0/0" "4" "1/4/2" "a/4" "1/b" "-1/4" "+1/4" "/4" "1/" " 1/4"
               "1/4x" "1.0/4" "1/1000001" "1000001/1000001" "99999999999999999999/1" "")
  string(MD5 nc_id "${nc_row}")
  string(SUBSTRING "${nc_id}" 0 8 nc_id)
  nc_case(suite_bad_shard_${nc_id} ARGS --suite "--shard=${nc_row}" timing.log OUT ""
          ERR "normcheck: --shard: '${nc_row}' is not K/N with 1 <= K <= N <= 1000000\n${nc_usage}" RC 2)
endforeach()
nc_case(suite_shard_without_value ARGS --suite --shard OUT ""
        ERR "normcheck: option '--shard' needs a value\n${nc_usage}" RC 2)
nc_case(shard_without_suite ARGS --shard=1/2 timing.log OUT ""
        ERR "normcheck: --shard needs --suite\n${nc_usage}" RC 2)
nc_case(jobs_without_suite ARGS --jobs=2 timing.log OUT ""
        ERR "normcheck: --jobs needs --suite\n${nc_usage}" RC 2)
nc_case(list_without_suite ARGS --files0-from=x timing.log OUT ""
        ERR "normcheck: --files0-from needs --suite\n${nc_usage}" RC 2)
# The suite's options take their values as the next argument too, and
# --output=- and --help are what they are without --suite.
nc_case(suite_values_apart ARGS --suite --jobs 2 --seconds 10 timing.log fail-then-pass.log
        OUT "1 1.25 timing.log\n0 0 fail-then-pass.log\n11.25\n" ERR "${nc_suite_fail}" RC 1)
nc_case(suite_output_stdout
        SH "$NC --suite --report=tap --output=- \"$DATA/timing.log\" >a && $NC --suite --report=tap \"$DATA/timing.log\" >b && cmp a b && test ! -e ./- && grep -c '^ok 1 ' a"
        OUT "1\n" ERR "" RC 0)
nc_case(suite_help ARGS --suite --jobs 2 --help timing.log OUT_MATCH "${nc_help}" ERR "" RC 0)
nc_case(suite_jobs_without_value ARGS --suite --jobs OUT ""
        ERR "normcheck: option '--jobs' needs a value\n${nc_usage}" RC 2)
# Under a batch system's limit of open files, as many threads as leave
# room for the logs: every log judged, the output and the report as
# without the limit, and --jobs beyond the threads told once (as N and L,
# as for the merge).
set(nc_logs_sh "mkdir d && i=0 && while [ $i -lt 600 ]\ndo printf 'Check NRM= 1\\nEND TEST CASE NRM=1\\n' >d/l$i.log && i=$((i+1))\ndone && printf 'Check NRM= 2\\nEND TEST CASE NRM=1\\n' >d/l7.log && ")
set(nc_l7 "d/l7.log: [FAILED]: END TEST CASE NRM=1, Computed NRM=2: \n")
foreach(nc_row "jobs:32:--jobs=16" "default:32:--all" "junit:32:--jobs=16 --report=junit"
               "default_junit:32:--report=junit" "jobs_511:1024:--jobs=511 --report=json")
  string(REPLACE ":" ";" nc_row "${nc_row}")
  list(GET nc_row 0 nc_name)
  list(GET nc_row 1 nc_limit)
  list(GET nc_row 2 nc_args)
  set(nc_want_err "${nc_l7}")
  if(nc_args MATCHES "--jobs=([0-9]+)")
    set(nc_want_err "normcheck: --jobs=${CMAKE_MATCH_1}: N threads, as the limit of open files (L) allows\n${nc_l7}")
  endif()
  nc_case(suite_file_limit_${nc_name} TIMEOUT 120
          SH "${nc_logs_sh}$NC --suite ${nc_args} d >want 2>/dev/null\nprlimit --nofile=${nc_limit} $NC --suite ${nc_args} d >got 2>err\ns=$?\nsed '${nc_told}' err >&2 && cmp want got && echo \"same, exit $s\""
          OUT "same, exit 1\n" ERR "${nc_want_err}" RC 0)
endforeach()
# Without --suite a second log is SECONDS, as it always was, with a hint.
nc_case(seconds_names_a_file ARGS timing.log fail-then-pass.log OUT "1.25\n"
        ERR "normcheck: 'fail-then-pass.log' was taken as SECONDS (--suite judges several logs)\n" RC 0)

# The tolerance policy on policy/cases.log, whose four cases each fail by the
# log alone: a residual near zero, "heat step:1" (a colon in its name) at
# 4e-5, "flux/x" (a slash) at 2 for 1, and "sum" at 4e-5 with the log's
# EPS=1e-5 carried over. A case that fails both tests keeps the seed's
# message; --atol=0 is no floor.
set(nc_p_residual "[FAILED]: END TEST CASE residual NRM=1e-17 EPS=1e-5, Computed NRM=3e-17: \n")
set(nc_p_heat "[FAILED]: END TEST CASE heat step:1 NRM=1.0, Computed NRM=1.00004: \n")
set(nc_p_flux "[FAILED]: END TEST CASE flux/x NRM=1.0, Computed NRM=2: \n")
set(nc_p_sum "[FAILED]: END TEST CASE sum NRM=5.0, Computed NRM=5.0002: \n")
set(nc_p_log policy/cases.log)
foreach(nc_row
    "atol_zero:--all --atol=0:residual;heat;flux;sum"
    "atol:--all --atol=1e-16:heat;flux;sum"
    "atol_short:--all --atol=1e-17:residual;heat;flux;sum"
    "eps_rule:--all --tolerances=policy/loose.tol:residual;flux;sum"
    "skip_rule:--all --tolerances=policy/skip.tol:residual;heat;sum"
    "atol_rule:--all --tolerances=policy/floor.tol:heat;flux;sum"
    "each_file:--all --tolerances=policy/floor.tol --tolerances=policy/loose.tol --tolerances=policy/skip.tol:sum"
    "globs:--all --tolerances=policy/all.tol:sum"
    "last_file_wins:--all --tolerances=policy/all.tol --tolerances=policy/tight.tol:heat;sum"
    "first_file_loses:--all --tolerances=policy/tight.tol --tolerances=policy/all.tol:sum")
  string(REPLACE ":" ";" nc_row "${nc_row}")
  list(GET nc_row 0 nc_name)
  list(GET nc_row 1 nc_args)
  list(SUBLIST nc_row 2 -1 nc_fails)
  separate_arguments(nc_args)
  set(nc_want "")
  foreach(nc_f ${nc_fails})
    string(APPEND nc_want "${nc_p_${nc_f}}")
  endforeach()
  nc_case(policy_${nc_name} ARGS ${nc_args} ${nc_p_log} OUT "0\n" ERR "${nc_want}" RC 1)
endforeach()
# The log's key, not its spelling, is what a rule matches; standard input's
# is "-".
nc_case(policy_key_spelling ARGS --all --tolerances=policy/floor.tol ./policy//cases.log OUT "0\n"
        ERR "${nc_p_heat}${nc_p_flux}${nc_p_sum}" RC 1)
nc_case(policy_stdin ARGS --all --tolerances=policy/stdin.tol - INPUT policy/cases.log OUT "0\n"
        ERR "${nc_p_heat}${nc_p_flux}${nc_p_sum}" RC 1)
nc_case(policy_stdin_not_path ARGS --all --tolerances=policy/floor.tol - INPUT policy/cases.log
        OUT "0\n" ERR "${nc_p_residual}${nc_p_heat}${nc_p_flux}${nc_p_sum}" RC 1)
# The floor's rule in the report, its margin over the floor, and where the
# tolerance and the floor came from.
nc_case(policy_report_json ARGS --tolerances=policy/all.tol --report=json ${nc_p_log}
        OUT_MATCH "\"tolerance\": 1e-05, \"tolerance_from\": \"line 2\", \"atol\": 1e-16, \"atol_from\": \"policy/all.tol:2\", \"rule\": \"absolute\", \"difference\": 1.9999999999999998e-17, \"margin\": 0.19999999999999998, \"verdict\": \"pass\".*\"tolerance\": 1e-04, \"tolerance_from\": \"policy/all.tol:4\", \"atol\": 1e-16,.*\"tolerance\": 1e-05, \"tolerance_from\": \"line 2\", \"atol\": 0, \"atol_from\": \"--atol\", \"rule\": \"skip\""
        ERR "[FAILED]: END TEST CASE sum NRM=5.0, Computed NRM=5.0002: " RC 1)
# A policy that does not read is trouble before any log is read: the
# missing log is never named.
foreach(nc_row
    "setting:2: unknown setting 'epsilon=1e-4' (eps=F, atol=F, xfail or skip)"
    "number:3: eps: '1e-5x' is not a number"
    "empty:2: empty pattern before 'atol=1e-16'"
    "twice:1: 'eps' given twice"
    "colon:1: pattern 'residual' has no ':' (a pattern matches LOG:NAME, as '**:residual')"
    "none:1: no setting after the pattern (eps=F, atol=F, xfail or skip)")
  string(FIND "${nc_row}" ":" nc_at)
  string(SUBSTRING "${nc_row}" 0 ${nc_at} nc_name)
  string(SUBSTRING "${nc_row}" ${nc_at} -1 nc_why)
  nc_case(policy_refused_${nc_name} ARGS --tolerances=policy/floor.tol --tolerances=policy/bad-${nc_name}.tol no-such.log
          OUT "" ERR "normcheck: policy/bad-${nc_name}.tol${nc_why}\n" RC 2)
endforeach()
# The macro reads its arguments once more: each backslash of the message twice.
nc_case(policy_refused_escape ARGS --tolerances=policy/bad-escape.tol ${nc_p_log} OUT ""
        ERR "normcheck: policy/bad-escape.tol:1: invalid escape '\\\\x' (\\\\*, \\\\?, \\\\\\\\, \\\\#, \\\\ and \\\\TAB are bytes)\n" RC 2)
nc_case(policy_unreadable ARGS --tolerances=policy/no-such.tol ${nc_p_log} OUT ""
        ERR "normcheck: policy/no-such.tol: No such file or directory\n" RC 2)
nc_case(policy_folder ARGS --tolerances=policy ${nc_p_log} OUT ""
        ERR "normcheck: policy: Is a directory\n" RC 2 POSIX)
nc_case(policy_stdin_refused ARGS --tolerances=- ${nc_p_log} OUT ""
        ERR "normcheck: --tolerances: standard input ('-') is not accepted: a policy is a file\n${nc_usage}" RC 2)
foreach(nc_bad -1 inf nan 1e-5x "")
  nc_case(policy_atol_refused_${nc_bad} ARGS --atol=${nc_bad} ${nc_p_log} OUT ""
          ERR "normcheck: --atol: '${nc_bad}' is not a finite number of at least 0\n${nc_usage}" RC 2)
endforeach()
nc_case(policy_merge_refused ARGS --merge --tolerances=policy/all.tol x.json OUT ""
        ERR "normcheck: --merge takes the options of its reports, not --tolerances\nusage: normcheck --merge [--report=FORMAT [--output=FILE]] [--jobs=N] REPORT...\n" RC 2)
# --baseline compares the tolerance and the floor a case was judged with:
# one a rule or --atol changed is reference_changed (each case of the log
# fails throughout, so that no verdict changes). A baseline without a
# floor, as an earlier version wrote it, has the default floor, 0.
# Each row: its name, the baseline's options, the run's, and each case's
# change (s: same, r: reference_changed); "-" no option.
foreach(nc_row
    "eps_rule:-:--tolerances=policy/tight.tol:s;r;s;s"
    "atol_rule:-:--tolerances=sum.tol:s;s;s;r"
    "atol_option:-:--atol=1e-18:r;r;r;r"
    "atol_zero:-:--atol=0:s;s;s;s"
    "atol_same:--atol=1e-18:--tolerances=policy/tight.tol --atol=1e-18:s;r;s;s"
    "atol_moved:--atol=1e-18:--atol=2e-18:r;r;r;r"
    "atol_gone:--tolerances=sum.tol:-:s;s;s;r")
  string(REPLACE ":" ";" nc_row "${nc_row}")
  list(GET nc_row 0 nc_name)
  list(GET nc_row 1 nc_base)
  list(GET nc_row 2 nc_run)
  string(REGEX REPLACE "^-$" "" nc_base "${nc_base}")
  string(REGEX REPLACE "^-$" "" nc_run "${nc_run}")
  list(SUBLIST nc_row 3 -1 nc_kinds)
  set(nc_want "0\n")
  foreach(nc_k ${nc_kinds})
    if(nc_k STREQUAL "r")
      string(APPEND nc_want " \"change\": \"reference_changed\"\n")
    else()
      string(APPEND nc_want " \"change\": \"same\"\n")
    endif()
  endforeach()
  nc_case(policy_baseline_${nc_name}
          SH "cp -r \"$DATA/policy\" . && printf '**:sum atol=1e-5\\n' >sum.tol && $NC --all ${nc_base} --report=json --output=b.json policy/cases.log 2>/dev/null\n$NC --all --baseline=b.json ${nc_run} --report=json policy/cases.log 2>/dev/null | tr , '\\n' | grep 'change.: '"
          OUT "${nc_want}" ERR "" RC 0)
endforeach()
# Shards judged by other policies, or one without, are no one call's.
nc_case(policy_merge_other_policy
        SH "cp -r \"$DATA/policy\" . && $NC --suite --report=json --output=a.json --tolerances=policy/all.tol policy/cases.log >/dev/null 2>&1\nprintf 'Check NRM= 1\\nEND TEST CASE NRM=1\\n' >p.log && $NC --suite --report=json --output=b.json --tolerances=policy/tight.tol p.log && $NC --suite --report=json --output=c.json p.log && $NC --merge a.json b.json\n$NC --merge c.json a.json"
        OUT "1 p.log\n1\n1 p.log\n1\n" ERR "normcheck: b.json: judged with the policy fe936e5db1c69807 (--tolerances=policy/tight.tol --atol=0), a.json with the policy 2916cd16dbe1262c (--tolerances=policy/all.tol --atol=0)\nnormcheck: a.json: judged with the policy 2916cd16dbe1262c (--tolerances=policy/all.tol --atol=0), c.json without a policy\n" RC 2)

# Known failures: a case under xfail that fails is expected, its message
# tagged and ended, and the scan goes on past it to the next unexpected
# failure; one that passes is an unexpected pass, a finding under --strict;
# the verdict is 1 where no case failed otherwise, the last one expected.
set(nc_k_poisson "expected failure: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \n")
set(nc_k_wave "[FAILED]: END TEST CASE wave NRM=0.3333 EPS=1.0E-04, Computed NRM=0.3337: ")
nc_case(known_failure_scan_goes_on ARGS --tolerances=known/known.tol known/known.log OUT "0\n"
        ERR "${nc_k_poisson}${nc_k_wave}" RC 1)
nc_case(known_failures_alone ARGS --tolerances=known/all.tol known/known.log OUT "1\n"
        ERR "${nc_k_poisson}expected failure: ${nc_k_wave}\n" RC 0)
nc_case(known_failures_timing ARGS --tolerances=known/all.tol known/known.log 10 OUT "10\n"
        ERR "${nc_k_poisson}expected failure: ${nc_k_wave}\n" RC 0)
nc_case(unexpected_pass_strict ARGS --strict --tolerances=known/all.tol known/known.log OUT "0\n"
        ERR "${nc_k_poisson}normcheck: known/known.log:7: unexpected pass: rule known/all.tol:3 says it fails\nexpected failure: ${nc_k_wave}\n" RC 1)
nc_case(known_failures_suite ARGS --suite --tolerances=known/all.tol known/known.log ../../examples/pass.log
        OUT "1 known/known.log\n1 ../../examples/pass.log\n1\n"
        ERR "known/known.log: ${nc_k_poisson}known/known.log: expected failure: ${nc_k_wave}\n" RC 0)
# Under --strict an unexpected pass fails its log, and is still counted as
# one in every report, of a log and of a suite: the reader sees why the log
# failed. TAP's point of it is a plain "not ok", which no TODO excuses.
set(nc_xp_err "expected failure: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \nnormcheck: known/known.log:7: unexpected pass: rule known/all.tol:3 says it fails\nexpected failure: ${nc_k_wave}\n")
set(nc_xp_suite_err "known/known.log: expected failure: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \nnormcheck: known/known.log:7: unexpected pass: rule known/all.tol:3 says it fails\nknown/known.log: expected failure: ${nc_k_wave}\n")
set(nc_xp_text "5 cases: 2 passed, 0 failed, 0 skipped, 0 near misses, 1 finding, 2 expected failures, 1 unexpected pass\n.*verdict 0\n$")
set(nc_xp_json "\"verdict\": \"xpass\", \"xfail_from\": \"known/all.tol:3\".*\"summary\": {\"cases\": 5, \"passed\": 2, \"failed\": 0, \"skipped\": 0, \"near_misses\": 0, \"xfailed\": 2, \"xpassed\": 1,")
set(nc_xp_junit "tests=\"5\" failures=\"1\" errors=\"0\" skipped=\"2\".*name=\"stokes\".*<property name=\"verdict\" value=\"xpass\"/>.*<failure message=\"line 7: unexpected pass: rule known/all.tol:3 says it fails\" type=\"finding\">.*expected failures 2, unexpected passes 1")
set(nc_xp_tap "not ok 3 - stokes\n.*verdict: xpass\n.*# cases 5, passed 2, failed 0, skipped 0, near misses 0, findings 1, expected failures 2, unexpected passes 1\n")
set(nc_xp_github "::error file=known/known.log,line=7,title=case 3 'stokes' passed unexpectedly::unexpected pass: rule known/all.tol:3 says it fails\n.*failed 0, skipped 0, near misses 0, findings 1, expected failures 2, unexpected passes 1")
set(nc_xp_html "<th scope=\"row\">failed</th><td class=\"n\">0</td>.*<th scope=\"row\">unexpected passes</th><td class=\"n\">1</td>")
foreach(nc_f text json junit tap github html)
  nc_case(unexpected_pass_strict_${nc_f} ARGS --strict --tolerances=known/all.tol --report=${nc_f} known/known.log
          OUT_MATCH "${nc_xp_${nc_f}}" ERR "${nc_xp_err}" RC 1)
  nc_case(unexpected_pass_strict_suite_${nc_f} ARGS --suite --strict --tolerances=known/all.tol --report=${nc_f} known/known.log
          OUT_MATCH "${nc_xp_${nc_f}}" ERR "${nc_xp_suite_err}" RC 1)
endforeach()
# Compared with a baseline of the same run, an unexpected pass under
# --strict is the same case, its test passing on both sides.
nc_case(unexpected_pass_strict_baseline
        SH "cd \"$DATA\" && $NC --strict --all --tolerances=known/all.tol --report=json --output=\"$OLDPWD/b.json\" known/known.log 2>/dev/null\n$NC --strict --all --tolerances=known/all.tol --baseline=\"$OLDPWD/b.json\" --report=json known/known.log 2>/dev/null | grep -o '\"change\": \"[a-z_]*\"\\\\|\"xpassed\": [0-9]*\\\\|\"newly_failing\": [0-9]*'"
        OUT "0\n\"change\": \"same\"\n\"change\": \"same\"\n\"change\": \"same\"\n\"change\": \"same\"\n\"change\": \"same\"\n\"xpassed\": 1\n\"newly_failing\": 0\n" ERR "" RC 0)
# The suite's text report: under a policy each log's row counts its
# expected failures and unexpected passes (xfail, xpass) after its
# failures, and lists them apart from its failing cases under it; without
# one the rows are as they always were.
set(nc_ks_head " verdict   cases  failed xfail xpass skipped    near findings   worst margin            cpu  log\n")
set(nc_ks_rows "      0       5       1     1     1       0       0       0  11.9940029985              -  known/known.log\n        FAIL case 4, line 9: ${nc_k_wave}\n        expected failures:\n          case 2 'poisson', line 5: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \n        unexpected passes:\n          case 3 'stokes', line 7\n      1       1       0     0     0       0       0       0  0.39999919999            0.1  ../../examples/pass.log\n")
nc_case(known_failures_suite_text ARGS --suite --all --tolerances=known/known.tol --report=text known/known.log ../../examples/pass.log
        OUT "normcheck suite\n${nc_ks_head}${nc_ks_rows}\n2 logs: 1 passed, 1 failed, 0 unreadable\n6 cases: 3 passed, 1 failed, 0 skipped, 0 near misses, 0 findings, 1 expected failure, 1 unexpected pass\nworst margin 11.994 (known/known.log, case 4)\nrule known/known.tol:6 matched no case\ncpu 0.1 s\n409 bytes read\nverdict 0\n"
        ERR "known/known.log: ${nc_k_poisson}known/known.log: ${nc_k_wave}\n" RC 1)
nc_case(suite_text_without_policy ARGS --suite --all --report=text known/known.log ../../examples/pass.log
        OUT "normcheck suite\n verdict   cases  failed skipped    near findings   worst margin            cpu  log\n      0       5       2       0       0       0  11.9940029985              -  known/known.log\n        FAIL case 2, line 5: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \n        FAIL case 4, line 9: ${nc_k_wave}\n      1       1       0       0       0       0  0.39999919999            0.1  ../../examples/pass.log\n\n2 logs: 1 passed, 1 failed, 0 unreadable\n6 cases: 4 passed, 2 failed, 0 skipped, 0 near misses, 0 findings\nworst margin 11.994 (known/known.log, case 4)\ncpu 0.1 s\n409 bytes read\nverdict 0\n"
        ERR "known/known.log: [FAILED]: END TEST CASE poisson NRM=4.0 EPS=1.0E-02, Computed NRM=4.2: \nknown/known.log: ${nc_k_wave}\n" RC 1)
# A rule that matched no case: under --strict a finding of a log judged
# alone, and in a suite the suite's, where no log used it.
nc_case(unused_rule_strict ARGS --all --strict --tolerances=known/all.tol --tolerances=known/known.tol known/known.log
        OUT "0\n" ERR "${nc_k_poisson}normcheck: known/known.log:7: unexpected pass: rule known/known.tol:4 says it fails\nexpected failure: ${nc_k_wave}\nnormcheck: known/known.log: rule known/known.tol:6 matched no case\n" RC 1)
nc_case(unused_rule_suite_strict ARGS --suite --strict --tolerances=known/known.tol --all known/known.log ../../examples/pass.log
        OUT "0 known/known.log\n1 ../../examples/pass.log\n0\n"
        ERR "known/known.log: ${nc_k_poisson}normcheck: known/known.log:7: unexpected pass: rule known/known.tol:4 says it fails\nknown/known.log: ${nc_k_wave}\nnormcheck: known/known.tol:6: the rule matched no case\n" RC 1)
# GitHub's annotations: an expected failure a notice, an unexpected pass and
# a rule of no case warnings, a failure an error; the counts in the notice.
nc_case(known_failures_github ARGS --all --report=github --tolerances=known/known.tol known/known.log
        OUT "::notice file=known/known.log,line=5,title=case 2 'poisson' failed as expected::${nc_k_poisson}::warning file=known/known.log,line=7,title=case 3 'stokes' passed unexpectedly::unexpected pass: rule known/known.tol:4 says it fails\n::error file=known/known.log,line=9,title=case 4 'wave' failed::${nc_k_wave}\n::warning file=known/known.log,title=unused rule::rule known/known.tol:6 matched no case\n::notice title=normcheck failed::log known/known.log%0Acases 5, passed 2, failed 1, skipped 0, near misses 0, findings 0, expected failures 1, unexpected passes 1%0Aworst margin 11.994002998501093 in case 4%0Abytes 289, read to the end, verdict 0\n"
        ERR "${nc_k_poisson}${nc_k_wave}\n" RC 1)
