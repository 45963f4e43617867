#!/usr/bin/env bash
# The program's window under a window manager (JWM), as docks and task bars
# see it: its class is the desktop entry's StartupWMClass (both halves of
# WM_CLASS) and the game's name, the entry's Name (a task bar with no entry
# installed shows the class itself), and its icon is the emblem the desktop entry's icon shows,
# pixel for pixel.
#   identity_test.sh PATH/TO/topiary-run DESKTOP_ENTRY ICON_128.png
set -euo pipefail
game=$1 entry=$2 icon=$3
work=$(mktemp -d)
game_pid=''
kill_at_exit=(game_pid) subject=game
. "$(dirname "$0")/xvfb_lib.sh"

class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$class" ] || fail "the desktop entry has no StartupWMClass"
name=$(sed -n 's/^Name=//p' "$entry")
[ "$class" = "$name" ] || fail "the window's class $class is not the game's name $name"

start_xvfb 1024x768
start_wm
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$game" >"$work/out" 2>"$work/err" &
game_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
[ -n "$win" ] || fail "no visible window named Topiary-Run"

got=$(xprop -id "$win" WM_CLASS)
[ "$got" = "WM_CLASS(STRING) = \"$class\", \"$class\"" ] || fail "the window's class is not the entry's $class: $got"
# The window manager matches by the class too: JWM's own list of clients.
xprop -root _NET_CLIENT_LIST | grep -q "$(printf '0x%x' "$win")" || fail "the window manager does not manage the window"

# _NET_WM_ICON: width, height, then one ARGB number a pixel, top row first.
xprop -id "$win" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //; s/, /\n/g' >"$work/window_icon"
convert "$icon" -depth 8 rgba:- | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' |
  awk -v w="$(identify -format %w "$icon")" -v h="$(identify -format %h "$icon")" '
    { b[n++] = $1 }
    END { print w; print h; for (i = 0; i < n; i += 4) printf "%.0f\n", b[i+3] * 16777216 + b[i] * 65536 + b[i+1] * 256 + b[i+2] }' \
    >"$work/entry_icon"
[ "$(head -2 "$work/window_icon" | tr '\n' x)" = "$(head -2 "$work/entry_icon" | tr '\n' x)" ] ||
  fail "the window's icon is $(head -2 "$work/window_icon" | tr '\n' ' ')px, not the entry's $(head -2 "$work/entry_icon" | tr '\n' ' ')"
# Not an empty square: the emblem's white and its clear corners are there.
grep -qx 4294967295 "$work/window_icon" || fail "the window's icon has no white"
[ "$(sed -n 3p "$work/window_icon")" = 0 ] || fail "the window's icon has no clear corner"
cmp -s "$work/window_icon" "$work/entry_icon" || fail "the window's icon differs from the desktop entry's"

kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the game exited with status $status on SIGTERM"
echo "the window's class and icon are the desktop entry's"
