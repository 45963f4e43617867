#!/usr/bin/env bash
# Run-time errors 5 and 6 and the Ctrl+C pause in the real window: each shows
# its report on the screen, waits for a key, and ends the program cleanly
# (error: status 3; the pause: status 0).
#   errors_test.sh ERROR_PROBE
set -uo pipefail
probe=$1
work=$(mktemp -d)
pid=''
kill_at_exit=(pid)
. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 800x600

# changed: a fresh screenshot differs from before.png in some pixels.
changed() {
  import -window "$win" "$work/now.png" 2>/dev/null || return 1
  local n
  n=$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1) || true
  [ "${n%% *}" != 0 ] 2>/dev/null
}

# one KEY STATUS LINE...: the probe's stop on KEY, with the lines it prints.
one() {
  local key=$1 want_status=$2
  shift 2
  : >"$work/out"
  # As in the other window tests: the system's X and D-Bus libraries keep
  # allocations LeakSanitizer would count against the probe.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" >"$work/out" 2>"$work/err" &
  pid=$!
  until_ok 20 grep -qx ready "$work/out" || fail "$key: the probe did not start"
  until_ok 20 eval 'win=$(xdotool search --sync --limit 1 --name "^Topiary-Run$" 2>/dev/null)' ||
    fail "$key: no window"
  # The first picture, with the probe's line on row 5, before the key.
  until_ok 20 eval '[ "$(white_pixels "$win" 0 90 200 18)" -gt 0 ]' || fail "$key: the first picture did not show"
  cp "$work/shot.png" "$work/before.png"
  xdotool key --window "$win" "$key"
  until_ok 20 changed || fail "$key: no report appeared on the screen"
  kill -0 "$pid" 2>/dev/null || fail "$key: the program ended before a key was pressed"
  # The program may end between the key's press and its release, and the
  # window with it: a failed release must not leave the key held for the
  # next run.
  xdotool key --window "$win" space 2>/dev/null || true
  xdotool keyup space 2>/dev/null || true
  local status=0
  until_ok 20 eval '! kill -0 "$pid" 2>/dev/null' || fail "$key: the probe did not end after the key"
  wait "$pid" || status=$?
  pid=''
  [ "$status" -eq "$want_status" ] || fail "$key: status $status, wanted $want_status"
  [ "$(tail -n +2 "$work/out")" = "$(printf '%s\n' "$@")" ] || fail "$key: wrong lines"
}

one e 3 "error 5" reported
one o 3 "error 6" reported
one ctrl+c 0 ended
echo "errors test passed"
