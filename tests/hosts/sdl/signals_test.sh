#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP each end the program as the window's close
# does: status 0, the game told of the close, and the sound output closed
# with the note still sounding ended.
#   signals_test.sh PATH/TO/window_probe
set -euo pipefail
probe=$1
work=$(mktemp -d)
probe_pid=''
kill_at_exit=(probe_pid) subject=probe

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 800x600

for signal in TERM INT HUP; do
  # The last run's "ready" must not be taken for this one's: the shell opens
  # the file for the new probe only after this loop has gone on.
  : >"$work/out"
  # A script's background job starts with SIGINT ignored; a player's program does not.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 env --default-signal=INT "$probe" --note \
    >"$work/out" 2>"$work/err" &
  probe_pid=$!
  until_ok 20 grep -qx ready "$work/out" || fail "SIG$signal: the probe never got ready"
  kill -"$signal" "$probe_pid"
  status=0
  until_ok 10 eval '! kill -0 "$probe_pid" 2>/dev/null' || fail "SIG$signal: the probe did not end"
  wait "$probe_pid" || status=$?
  probe_pid=''
  [ "$status" -eq 0 ] || fail "SIG$signal: the probe exited with status $status"
  [ "$(tail -2 "$work/out")" = "closed
sound closed 003c90 007bb0" ] || fail "SIG$signal: not closed with the note ended"
done
echo "signals test passed"
