# Runs one test of normcheck_add_test() on a system with process groups: the
# solver's command in a session of its own, its output through a pipe into
# normcheck, and the solver's process group ended where waiting for it
# would only run to the timeout.
#   sh normcheckWatchSolver.sh LIMIT GRACE END_GRACE N NORMCHECK... SOLVER...
# LIMIT is the seconds the solver gets, or - for no limit. The first N words
# after it are normcheck's command, the rest the solver's. The exit status is
# normcheck's; standard output says why the group was ended, if it was:
#   limit    the solver did not end within LIMIT seconds
#   verdict  normcheck failed the log, and the solver still ran GRACE
#            seconds later (it ignores SIGPIPE, or closed its output)
#   held     the solver ended, and a child of it (a live process of its
#            group) still held its output open GRACE seconds later
#   trouble  the pipes could not be made, and nothing was run
# The group gets SIGTERM, and SIGKILL END_GRACE (at the limit) or GRACE
# seconds later; normcheck gets SIGTERM then if its input is still open.
# Each process tells its end on descriptor 3, a FIFO that the loop below
# reads: no polling, and no wait that a signal could not break.

limit=$1 grace=$2 end_grace=$3 n=$4
shift 4
# The pipes are FIFOs in a folder of the run's own; where they cannot be
# made, standard error says why, and standard output "trouble".
if ! dir=$(mktemp -d "${TMPDIR:-/tmp}/normcheck.XXXXXX"); then
	echo trouble
	exit 125
fi
if ! mkfifo "$dir/out" "$dir/events"; then
	rm -rf "$dir"
	echo trouble
	exit 125
fi
exec 3<>"$dir/events" 4<&0

group='' nc_pid='' nc='' solver='' why='' killed='' timers=''

# Sends event $2 on descriptor 3 after $1 seconds, unless it is ended
# first; the sleep goes with it.
timer() {
	(
		sleep "$1" 3>&- &
		trap 'kill "$!" 2>/dev/null; exit 0' TERM
		wait "$!" && echo "$2" >&3
	) </dev/null >/dev/null 2>&1 &
	timers="$timers $!"
}

# Whether a process of the group is alive. A zombie is not: the system's
# init may leave the solver's orphans unreaped.
group_alive() {
	kill -0 -"$group" 2>/dev/null || return 1
	[ -d /proc/self ] || return 0
	for stat in /proc/[0-9]*/stat; do
		read -r line 2>/dev/null <"$stat" || continue
		# After the command's name: the state, the parent, the group.
		# shellcheck disable=SC2086 # fields split on purpose
		set -- ${line##*") "}
		[ "$3" != "$group" ] || [ "$1" = Z ] || return 0
	done
	return 1
}

end_group() { # seconds until SIGKILL
	kill -TERM -"$group" 2>/dev/null
	timer "$1" kill
}

leave() {
	# shellcheck disable=SC2086 # a list of process ids
	[ -z "$timers" ] || kill $timers 2>/dev/null
	rm -rf "$dir"
}

# The test interrupted or ended: the solver's session is not the terminal's,
# so it gets the signal from here, and the shell then ends of it.
# shellcheck disable=SC2317 # called by the traps
on_signal() {
	[ -z "$group" ] || kill -"$1" -"$group" 2>/dev/null
	[ -z "$nc_pid" ] || kill -TERM "$nc_pid" 2>/dev/null
	leave
	trap - "$1"
	kill -"$1" $$
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP

# normcheck: the first n words, the others dropped.
(
	i=0 total=$#
	while [ "$i" -lt "$total" ]; do
		word=$1
		shift
		i=$((i + 1))
		if [ "$i" -le "$n" ]; then
			set -- "$@" "$word"
		fi
	done
	"$@" <"$dir/out" >/dev/null 3>&- 4<&- &
	echo "normcheck-pid $!" >&3
	wait "$!"
	echo "normcheck $?" >&3
) </dev/null &

# The solver, with the test's standard input, as the leader of a session
# (and so of a process group) of its own. A process started by a shell is
# never a group's leader, so setsid does not fork: its id is the group's.
shift "$n"
(
	setsid "$@" <&4 >"$dir/out" 3>&- 4<&- &
	echo "group $!" >&3
	wait "$!"
	echo solver >&3
) </dev/null &
exec 4<&-

[ "$limit" = - ] || timer "$limit" limit
while [ -z "$nc" ] || [ -z "$solver" ] ||
	{ [ -n "$why" ] && [ -z "$killed" ] && group_alive; }; do
	read -r event value <&3 || continue
	case $event in
	group) group=$value ;;
	normcheck-pid) nc_pid=$value ;;
	normcheck)
		nc=$value
		# A passing verdict comes at the end of the output: the solver
		# may still be at work, and is waited for.
		if [ -z "$solver" ] && [ "$nc" != 0 ]; then
			timer "$grace" verdict
		fi
		;;
	solver)
		solver=ended
		[ -n "$nc" ] || timer "$grace" held
		;;
	limit)
		if [ -z "$why" ]; then
			why=limit
			end_group "$end_grace"
		fi
		;;
	verdict)
		if [ -z "$why" ] && [ -z "$solver" ]; then
			why=verdict
			end_group "$grace"
		fi
		;;
	held)
		# Without a live process in the group normcheck is only slow
		# to read the rest.
		if [ -z "$why" ] && [ -z "$nc" ] && group_alive; then
			why=held
			end_group "$grace"
		fi
		;;
	kill)
		killed=yes
		kill -KILL -"$group" 2>/dev/null
		# Its input held by a process outside the group.
		[ -n "$nc" ] || kill -TERM "$nc_pid" 2>/dev/null
		;;
	esac
done
# Not waited for: a timer that a signal met as it began may miss it and run
# out its time, holding nothing of the test's.
leave
[ -z "$why" ] || echo "$why"
exit "$nc"
