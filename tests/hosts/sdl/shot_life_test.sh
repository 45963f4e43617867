#!/usr/bin/env bash
# A whole shot in the real window while the window is pushed around: resized
# larger and smaller, fullscreen and back, minimised and restored, covered
# and uncovered, the focus taken away and given back; the rest of it at
# twice the size with bars above and below and to the sides, so that its
# last frames come as changed bands drawn scaled. The shot must run to its
# end exactly as the same shot headless, and afterwards the window must show
# exactly the game's screen image, doubled and in the middle, and at its own
# size again.
#   shot_life_test.sh PATH/TO/shot_probe
set -euo pipefail
probe=$1
work=$(mktemp -d)
probe_pid='' cover_pid=''
kill_at_exit=(probe_pid cover_pid)
. "$(dirname "$0")/xvfb_lib.sh"

start_xvfb 1600x1000
start_wm

export SHOT_PROBE_PNG=$work/game.png
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" --check --hold >"$work/out" 2>"$work/err" &
probe_pid=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
[ -n "$win" ] || fail "no visible window named Topiary-Run"
until_ok 20 grep -q '^shot start' "$work/out" || fail "the shot did not start"

shot_running() { ! grep -q '^shot end' "$work/out"; }
has_size() { [ "$(client_size "$win")" = "$1" ]; }
# size W H: resizes the window and waits until it has that client size.
size() {
  xdotool windowsize "$win" "$1" "$2"
  until_ok 10 has_size "$1x$2" || fail "the window did not take the size $1x$2"
}

size 1280 864
size 400 270
xdotool windowactivate --sync "$win"
xdotool key --window "$win" alt+Return
until_ok 10 has_size 1600x1000 || fail "no fullscreen in the middle of the shot"
xdotool key --window "$win" alt+Return
until_ok 10 has_size 400x270 || fail "fullscreen did not end"
size 640 432
xdotool windowminimize --sync "$win"
sleep 0.5
xdotool windowactivate --sync "$win"
xmessage -geometry 1600x1000+0+0 'covering the game' 2>/dev/null &
cover_pid=$!
until_ok 10 eval 'xdotool search --onlyvisible --class xmessage >/dev/null' || fail "the covering window did not show"
cover=$(xdotool search --onlyvisible --class xmessage | head -1)
xdotool windowactivate --sync "$cover"  # the game loses the focus
sleep 0.5
kill "$cover_pid"
wait "$cover_pid" 2>/dev/null || true
cover_pid=''
xdotool windowactivate --sync "$win"  # and gets it back
# Scale 2 in the middle: bars of 60 left and right, 18 above and below.
size 1400 900
shot_running || fail "the shot ended before the window had been through it all; it is too short for this test"

until_ok 60 grep -q '^headless' "$work/out" || fail "the shot did not end"
grep -q '^shot end ms=[0-9]* steps=1667 ' "$work/out" || fail "the shot did not run its 1667 steps"
grep -qx 'headless same' "$work/out" || fail "the shot in the window differs from the same shot headless"

# What the window shows is the game's screen image, pixel for pixel.
xdotool key --window "$win" s
until_ok 10 grep -qx saved "$work/out" || fail "the probe did not save its screen"
convert "$work/game.png" -scale 200% -bordercolor black -border 60x18 "$work/game-x2.png"
# same_picture REFERENCE: the window's screenshot is REFERENCE, pixel for pixel.
same_picture() {
  import -window "$win" "$work/window.png" 2>/dev/null &&
    [ "$(compare -metric AE "$work/window.png" "$1" null: 2>&1)" = 0 ]
}
until_ok 10 same_picture "$work/game-x2.png" ||
  fail "at twice the size the window does not show the game's screen: $(compare -metric AE "$work/window.png" "$work/game-x2.png" null: 2>&1) pixels differ"
size 640 432
until_ok 10 same_picture "$work/game.png" ||
  fail "the window does not show the game's screen: $(compare -metric AE "$work/window.png" "$work/game.png" null: 2>&1) pixels differ"

kill -TERM "$probe_pid"
until_ok 10 eval '! kill -0 "$probe_pid" 2>/dev/null' || fail "the probe did not end on SIGTERM"
status=0
wait "$probe_pid" || status=$?
probe_pid=''
[ "$status" -eq 0 ] || fail "the probe exited with status $status"
echo "shot life test passed"
