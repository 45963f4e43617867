#!/usr/bin/env bash
# The whole program in a real window under an Xvfb of its own, played as a
# user plays it: the menu panel and its highlight, the settings rows with
# their keys, a game started, the rover placed and launched with the pointer
# and seen moving, the game given up with a right click, and End with
# status 0. Every wait polls a screenshot against a generous deadline.
#   e2e_test.sh PATH/TO/topiary-run
# With E2E_KEEP_SHOT=FILE a failure keeps its last screenshot there.
set -euo pipefail
game=$1
work=$(mktemp -d)
game_pid=''
kill_at_exit=(game_pid) subject=game keep_shot=${E2E_KEEP_SHOT:-}

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 1024x768
unset TOPIARY_MIDI_PORT  # the game's own choice of sound output, silent on the dummy driver

ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$game" >"$work/out" 2>"$work/err" &
game_pid=$!

find_window

. "$(dirname "$0")/garden_lib.sh"

# Start-up plays the title, shows the layout message and then the menu.
until_ok 90 menu_on 1 || fail "the menu did not appear with its first item highlighted"

# --- the settings rows: moving wraps round, Enter takes the choice
key Down menu_on 2
key Up menu_on 1
key Up menu_on 6 # wraps to the last item
key Down menu_on 1
key Down menu_on 2
key Return choice 36 13 24 30 42 48 # coins: 3 of 1..5 at columns 24, 30, 36, 42, 48
key Right choice 42 13 24 30 36 48
key Right choice 48 13 24 30 36 42
key Right choice 24 13 30 36 42 48 # wraps to 1
key Left choice 48 13 24 30 36 42
key Left choice 42 13 24 30 36 48
key Return menu_on 2 # new gardens laid out, the menu back on the coin item
key Down menu_on 3
key Return choice 31 13 37 # time: 100 or 200 at columns 31 and 37
key Right choice 37 13 31
key Return menu_on 3
key Down menu_on 4
key Down menu_on 5
key Return choice 36 14 32 40 # speed: 2 of 1..3 at columns 32, 36, 40
key Left choice 32 14 36 40   # the fastest
key Return menu_on 5

# --- a game: garden 1 with its backdrop and wall band in the game palette
for item in 4 3 2 1; do key Up menu_on "$item"; done
key Return pixels "$win" 30,300=0,0,140 70,200=0,140,0 548,200=0,140,0 300,8=0,140,0

shot
spot=$(free_spot)
[ -n "$spot" ] || fail "no free place in the garden for the rover"
read -r x y <<<"$spot"
xdotool mousemove --window "$win" "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
placed() { local at; at=$(rover) && ! apart "$at" "$x $y"; }
until_ok 20 placed || fail "the rover was not placed at $x, $y (saw: $(rover))"

# A second after placing, a drag towards the middle of the garden launches
# it; a drag during that second is not read, so drag until it moves.
until_ok 30 drag_until_moving "$x" "$y" || fail "the rover did not move after a drag"
first=$(rover)
until_ok 10 eval 'second=$(rover) && apart "$first" "$second"' || fail "the rover stands still at $first"

# --- give the game up: a right click while the next shot's rover is being
# placed (a key ends a garden that happens to end meanwhile); while the rover
# still rolls the click is not read, so click until the menu comes back.
give_up() {
  xdotool mousemove --window "$win" 20 200 sleep 0.05 mousedown 3 sleep 0.1 mouseup 3 key --window "$win" space
  until_ok 1 menu_on 1
}
until_ok 90 give_up || fail "the menu did not come back after a right click"

# --- End: the menu's last item ends the program with status 0
key Up menu_on 6
xdotool key --window "$win" Return
until_ok 20 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the program did not end after End"
status=0
wait "$game_pid" || status=$?
game_pid=''
kill_at_exit=(game_pid) subject=game keep_shot=${E2E_KEEP_SHOT:-}
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "end-to-end test passed"
