#!/usr/bin/env bash
# The real window on a desktop: Xvfb with a small window manager (JWM).
#   desktop_test.sh PATH/TO/window_probe
# - the process holds no threads of a GL it does not use;
# - Alt+Enter switches desktop fullscreen on and off, the picture at a
#   whole-number scale in the middle, and the chord's Enter never reaches the
#   game while Enter alone and the function keys do;
# - a button released outside the window, or while the window is minimised,
#   counts as released, and the next click is not lost;
# - a repaint (covered and uncovered, minimised and restored) shows the text
#   again that graphics had painted over.
set -euo pipefail
probe=$1
work=$(mktemp -d)
probe_pid='' cover_pid=''
kill_at_exit=(probe_pid cover_pid)
. "$(dirname "$0")/xvfb_lib.sh"

start_xvfb 1600x1000
start_wm

ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" >"$work/out" 2>"$work/err" &
probe_pid=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
[ -n "$win" ] || fail "no visible window named Topiary-Run"
until_ok 10 grep -q '^ready' "$work/out" || fail "the probe did not start"

# after SECONDS KIND LINES...: the probe's lines of KIND (key, move, button)
# after those seen so far are exactly LINES. Windows moving under the pointer
# (fullscreen, minimising) bring moves of their own, so kinds are apart.
mark=$(wc -l <"$work/out")
after() {
  local seconds=$1 kind=$2 want
  shift 2
  want=$(printf '%s\n' "$@")
  # Only the last move counts: the pointer's way there is the window manager's.
  new_lines() {
    tail -n +$((mark + 1)) "$work/out" | grep "^$kind " | if [ "$kind" = move ]; then tail -1; else cat; fi || true
  }
  until_ok "$seconds" eval '[ "$(new_lines)" = "$want" ]' ||
    fail "wanted after line $mark: $(echo "$want" | tr '\n' ' '), got: $(new_lines | tr '\n' ' ')"
  mark=$(wc -l <"$work/out")
}

# --- threads: the game's own two, and at most one of the sound system's
# (Xvfb's GL is Mesa's llvmpipe, which would bring one worker per core)
names=$(cat /proc/"$probe_pid"/task/*/comm | tr '\n' ' ')
n=$(ls /proc/"$probe_pid"/task | wc -l)
case "$names" in *llvmpipe*) fail "GL worker threads in the process: $names" ;; esac
[ "$n" -le 3 ] || fail "$n threads: $names"

# --- fullscreen: Alt+Enter and back; Enter alone and F5 are the game's
xdotool windowactivate --sync "$win"
xdotool key --window "$win" alt+Return
until_ok 10 eval '[ "$(client_size "$win")" = 1600x1000 ]' || fail "Alt+Enter: the window is $(client_size "$win"), not the whole screen"
# Scale 2 (1280 x 864) in the middle: bars of 160 left and right, 68 above and below.
until_ok 10 pixels "$win" 200,150=255,0,0 159,150=0,0,0 1439,931=0,0,255 1440,931=0,0,0 1439,932=0,0,0 ||
  fail "fullscreen: the picture is not at twice its size in the middle"
xdotool key --window "$win" alt+Return
until_ok 10 eval '[ "$(client_size "$win")" = 640x432 ]' || fail "Alt+Enter again: the window is $(client_size "$win"), not 640x432"
until_ok 10 pixels "$win" 50,80=255,0,0 639,431=0,0,255 || fail "back from fullscreen: the picture is not at its own size"
xdotool key --window "$win" Return F5
after 10 key "key 13" "key 70" "key 53"  # and no 13 before: the chords' Enters stayed the window's

# --- a button released outside the window counts
xdotool mousemove --window "$win" 100 100
after 10 move "move 100 332"
xdotool mousedown 1
after 10 button "button 0 down"
xdotool mousemove --window "$win" 900 100 mouseup 1
after 10 button "button 0 up"

# --- released while the window is minimised: counts when it comes back,
# and the next click (which SDL would drop) arrives whole
xdotool mousemove --window "$win" 120 100
after 10 move "move 120 332"
xdotool mousedown 1
after 10 button "button 0 down"
xdotool windowminimize --sync "$win"
xdotool mouseup 1
xdotool windowactivate --sync "$win"
after 10 button "button 0 up"
xdotool mousemove --window "$win" 130 100
after 10 move "move 130 332"
xdotool mousedown 1
sleep 0.1  # a click held as long as a hand holds one
xdotool mouseup 1
after 10 button "button 0 down" "button 0 up"

# --- a repaint shows the text again that graphics painted over
text_shown() { [ "$(white_pixels "$win" 272 216 88 18)" -gt 40 ]; }
text_hidden() { [ "$(white_pixels "$win" 272 216 88 18)" -eq 0 ]; }
until_ok 10 text_shown || fail "no text at column 34, row 12"
xdotool key --window "$win" g
after 10 key "key 103"
until_ok 10 text_hidden || fail "the box did not cover the text"
cover_window 1600x1000+0+0
until_ok 10 text_shown || fail "covered and uncovered: the text did not come back over the box"

xdotool key --window "$win" g
after 10 key "key 103"
until_ok 10 text_hidden || fail "the box did not cover the text again"
xdotool windowminimize --sync "$win"
xdotool windowactivate --sync "$win"
until_ok 10 text_shown || fail "minimised and restored: the text did not come back over the box"

kill -TERM "$probe_pid"
until_ok 10 eval '! kill -0 "$probe_pid" 2>/dev/null' || fail "the probe did not end on SIGTERM"
status=0
wait "$probe_pid" || status=$?
probe_pid=''
[ "$status" -eq 0 ] || fail "the probe exited with status $status"
echo "desktop test passed"
