#!/usr/bin/env bash
# Who won, around the game: at the end of a whole game (result_probe: the
# game's own end of its third garden, side A ahead 2 coins to 1) the result
# goes into the window's title and onto standard output, once; the next game
# gives the title back.
#   result_test.sh PATH/TO/result_probe
set -euo pipefail
probe=$1
work=$(mktemp -d)
probe_pid=''
kill_at_exit=(probe_pid)
. "$(dirname "$0")/xvfb_lib.sh"
want="Side A won the game, 2 coins to 1."

start_xvfb 1024x768
start_wm
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" >"$work/out" 2>"$work/err" &
probe_pid=$!
find_window
title() { LC_ALL=C.UTF-8 xprop -id "$win" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }
until_ok 60 eval '[ "$(title)" = "Topiary-Run: $want" ]' || fail "the title never told the result; it reads '$(title)'"
until_ok 10 eval '[ -s "$work/out" ]' || fail "nothing on standard output"
[ "$(cat "$work/out")" = "$want" ] || fail "standard output is not the one result line"
# The key prompt's key; the next game takes the title back.
xdotool windowactivate --sync "$win" 2>/dev/null || true
until_ok 30 eval 'xdotool key --window "$win" a; sleep 0.5; [ "$(title)" = Topiary-Run ]' ||
  fail "a new game did not give the title back; it reads '$(title)'"
until_ok 30 eval 'xdotool key --window "$win" b; sleep 0.5; ! kill -0 "$probe_pid" 2>/dev/null' || fail "the probe did not end at its last key"
status=0
wait "$probe_pid" || status=$?
probe_pid=''
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
[ "$(cat "$work/out")" = "$want" ] || fail "standard output is not the one result line"
echo "the window's title and standard output told: $want"
