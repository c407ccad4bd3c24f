#!/usr/bin/env bash
# Times the steps of a script, for CI's log: `cme_step NAME` ends the step
# before (if any) and starts NAME; `cme_steps_report` ends the last one and
# prints every step's elapsed seconds and CPU seconds (user + system of
# the programs the step ran, read from /proc when they have ended), with
# the load average at its end. On a machine shared with other work the
# elapsed time says little; the CPU time is what a change of the work
# itself moves.
set -euo pipefail

_cme_step_name=""
_cme_step_start=0
_cme_step_ticks=0
_cme_step_lines=()
_cme_tick=$(getconf CLK_TCK)

# CPU clock ticks of the ended children (and theirs) of the shell whose
# process id is given: the callers pass $BASHPID, read before the command
# substitution that calls this, so that steps timed in a subshell count
# that subshell's children ($$ would name the script's main shell).
_cme_children_ticks() {
  local stat
  read -r stat < "/proc/$1/stat"
  # The fields after the command name start with field 3 (state); cutime
  # and cstime are fields 16 and 17.
  local -a fields
  read -r -a fields <<< "${stat##*) }"
  echo $((fields[13] + fields[14]))
}

_cme_step_end() {
  [ -n "$_cme_step_name" ] || return 0
  local ticks elapsed line shell=$BASHPID
  ticks=$(_cme_children_ticks "$shell")
  elapsed=$((SECONDS - _cme_step_start))
  line=$(awk -v name="$_cme_step_name" -v elapsed="$elapsed" -v ticks=$((ticks - _cme_step_ticks)) \
    -v tick="$_cme_tick" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "%-28s %6d s elapsed %7.1f s CPU   load %s", name, elapsed, ticks / tick, load }')
  _cme_step_lines+=("$line")
  echo "== step: $line"
  _cme_step_name=""
}

cme_step() {
  _cme_step_end
  _cme_step_name=$1
  _cme_step_start=$SECONDS
  local shell=$BASHPID
  _cme_step_ticks=$(_cme_children_ticks "$shell")
}

cme_steps_report() {
  _cme_step_end
  echo "== steps of $(basename "$0") (elapsed, CPU user + system):"
  printf '   %s\n' "${_cme_step_lines[@]}"
}

# Lanes: work that runs beside the rest of a script at the lowest priority,
# taking only the processor time the rest leaves idle. `cme_start_lane LOG
# COMMAND...` starts COMMAND in a session of its own, its output going to
# LOG, and sets CME_LANE_PID (the session's and its process group's id).
# The session matters: where the kernel groups processes by session for
# scheduling (autogroup), a process's nice value weighs only against its
# own session's, and the end-to-end tests' programs run in sessions of
# their own (tmux); so the lane's session is given nice 19 as a whole, and
# its processes too, for kernels without autogroup. `cme_finish_lane PID
# NAME LOG` waits for a lane to end, prints its log whole under a heading
# that names it, and returns its exit status. `cme_end_lane PID` ends
# every process of a lane that is still running.
cme_start_lane() {
  local log=$1
  shift
  # Started with & from a shell without job control, the lane's first
  # process is no group leader, so setsid makes its session in place and
  # its process id names the session and the group.
  setsid bash -c 'echo 19 > /proc/self/autogroup 2> /dev/null || true
    renice -n 19 -p $$ > /dev/null
    exec "$@"' lane "$@" > "$log" 2>&1 < /dev/null &
  CME_LANE_PID=$!
}

cme_finish_lane() {
  local status=0
  wait "$1" || status=$?
  echo "== $2 lane (exit status $status):"
  cat "$3"
  return "$status"
}

cme_end_lane() {
  [ -z "${1:-}" ] || kill -- -"$1" 2> /dev/null || true
}
