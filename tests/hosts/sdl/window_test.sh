#!/usr/bin/env bash
# The real window under an Xvfb of its own: it opens at 640 x 432, shows what
# the probe drew, scales with the window, receives keys and clicks sent with
# xdotool, and ends cleanly on SIGTERM.
#   window_test.sh PATH/TO/window_probe [RENDER_DRIVER]
# RENDER_DRIVER (e.g. opengl) forces SDL's renderer; without it the window
# picks its own (under Xvfb: the software one, GL being software there).
set -euo pipefail
probe=$1
render_driver=${2:-}
work=$(mktemp -d)
probe_pid=''
kill_at_exit=(probe_pid)

. "$(dirname "$0")/xvfb_lib.sh"
# Large enough to hold the window at twice its size.
start_xvfb 1600x1000
if [ -n "$render_driver" ]; then export SDL_RENDER_DRIVER=$render_driver; fi

# In the sanitizer build: the only leaks at exit are in the system libraries
# SDL loads and unloads (dbus, X11, Mesa), reported without usable stacks.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" >"$work/out" 2>"$work/err" &
probe_pid=$!

win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
[ -n "$win" ] || fail "no visible window named Topiary-Run"

[ "$(client_size "$win")" = 640x432 ] || fail "client area is $(client_size "$win"), not 640x432"

# --- the picture: pixels of the screenshot against what the probe drew
# white_in_shot X Y W H: how many pure white pixels the last screenshot has there.
white_in_shot() {
  convert "$work/shot.png" -crop "${3}x${4}+${1}+${2}" +repage -format '%c' histogram:info: |
    awk '/#FFFFFF/ {n += $1} END {print n + 0}'
}

# Graphics y points up: row = 431 - y.
picture_at_scale_1=(
  50,80=255,0,0      # red box, graphics (10..109, 300..399)
  639,431=0,0,255    # blue box in the lower-right corner, graphics (500..639, 0..59)
  499,431=0,0,0      # just left of it
  250,280=10,200,30  # palette register 9 set by the probe
  327,45=0,255,255   # two reverse-video cells at column 40, row 2
  5,5=0,0,0
)
until_ok 10 pixels "$win" "${picture_at_scale_1[@]}" || fail "the window does not show the probe's picture"
n=$(white_in_shot 272 216 88 18)
[ "$n" -gt 40 ] || fail "no text at column 34, row 12 ($n white pixels)"

# --- keys: one entry per key press, whichever way SDL reports the key
# Down, a, Enter, Shift+Home, F2, Space, keypad 5 without Num Lock, Delete
xdotool key --window "$win" Down a Return shift+Home F2 space KP_Begin Delete
want_keys=$'key 31\nkey 97\nkey 13\nkey 12\nkey 70\nkey 50\nkey 32\nkey 12\nkey 127'
keys_seen() { [ "$(grep '^key' "$work/out")" = "$want_keys" ]; }
until_ok 10 keys_seen || fail "keys seen: $(grep '^key' "$work/out" | tr '\n' ' '), wanted: $(echo "$want_keys" | tr '\n' ' ')"

# --- pointer: column, and y = 432 minus the row
# after SECONDS LINES...: the probe's output ends, after the lines seen so far, with exactly LINES.
mark=$(wc -l <"$work/out")
after() {
  local want
  want=$(printf '%s\n' "${@:2}")
  until_ok "$1" eval '[ "$(tail -n +$((mark + 1)) "$work/out")" = "$want" ]' ||
    fail "wanted after line $mark: $(echo "$want" | tr '\n' ' ')"
  mark=$(wc -l <"$work/out")
}
xdotool mousemove --window "$win" 100 50
after 10 "move 100 382"
xdotool mousedown 1
after 10 "button 0 down"
xdotool mouseup 1
after 10 "button 0 up"
xdotool mousedown 3
after 10 "button 1 down"
xdotool mouseup 3
after 10 "button 1 up"

# --- twice the size: the picture doubles, the pointer maps back
xdotool windowmove "$win" 0 0  # a screenshot shows only what is on the screen
xdotool windowsize "$win" 1280 864
until_ok 10 eval '[ "$(client_size "$win")" = 1280x864 ]' || fail "window did not grow to 1280x864"
until_ok 10 pixels "$win" 101,161=255,0,0 1279,863=0,0,255 997,863=0,0,0 1001,863=0,0,255 ||
  fail "the picture is not shown at twice the size"
xdotool mousemove --window "$win" 601 401
after 10 "move 300 232"

# --- wider than the picture: black bars left and right, presses there do nothing
xdotool windowsize "$win" 1400 864
until_ok 10 eval '[ "$(client_size "$win")" = 1400x864 ]' || fail "window did not grow to 1400x864"
until_ok 10 pixels "$win" 59,100=0,0,0 60,100=0,0,0 161,161=255,0,0 1339,863=0,0,255 1340,863=0,0,0 ||
  fail "no bars beside the picture"
xdotool mousemove --window "$win" 30 400 mousedown 1 mousemove --window "$win" 80 40
after 10 "move 10 412"  # and no "button 0 down": the button is still held
xdotool mouseup 1

# --- smaller than the picture: scaled down, aspect kept
xdotool windowsize "$win" 320 216
until_ok 10 eval '[ "$(client_size "$win")" = 320x216 ]' || fail "window did not shrink to 320x216"
until_ok 10 pixels "$win" 25,40=255,0,0 319,215=0,0,255 || fail "the picture is not shown at half size"
xdotool mousemove --window "$win" 5 16
after 10 "move 10 400"

# --- hidden and shown again: the picture comes back
xdotool windowunmap --sync "$win" windowmap --sync "$win"
until_ok 10 pixels "$win" 25,40=255,0,0 319,215=0,0,255 || fail "the picture did not come back after the window was shown again"

# --- SIGTERM ends the program through the window's close
kill -TERM "$probe_pid"
status=0
until_ok 10 eval '! kill -0 "$probe_pid" 2>/dev/null' || fail "the probe did not end on SIGTERM"
wait "$probe_pid" || status=$?
probe_pid=''
kill_at_exit=(probe_pid)
[ "$status" -eq 0 ] || fail "the probe exited with status $status"
[ "$(tail -1 "$work/out")" = closed ] || fail "the probe did not see the window close"
echo "window test passed"
