#!/usr/bin/env bash
# Input shows at once in the real window, measured from outside the process:
# a menu key, the rover set down by a quick click (press and release sent
# together, as a touchpad's tap), and the launch each change the window's
# pixels within 200 ms with the pointer held still; a right click while
# the rover is being placed gives the game up after any rest before it; and
# a quick click refused on a stone is over (nothing placed while the pointer
# rests; the rover goes down where it then rests on free floor).
#   input_test.sh PATH/TO/topiary-run PATH/TO/latency_probe
set -euo pipefail
game=$1 probe=$2
work=$(mktemp -d)
game_pid=''
kill_at_exit=(game_pid) subject=game
# The fault this guards against held input back for a second (1008.8 ms);
# a player's figures (about 14 ms) are the latency benchmark's. 50 ms failed
# on a CI machine busy with the other tests (51.6 ms, a menu key 44.2 ms).
limit_ms=200

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 1024x768

ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$game" >"$work/out" 2>"$work/err" &
game_pid=$!
find_window
. "$(dirname "$0")/garden_lib.sh"
until_ok 90 menu_on 1 || fail "the menu did not appear"

# within_limit WHAT MS: the measured latency is a number at most limit_ms.
within_limit() {
  echo "$1: $2 ms"
  [[ $2 =~ ^[0-9.]+$ ]] || fail "$1: no change in the window within 3 s"
  awk -v ms="$2" -v limit="$limit_ms" 'BEGIN {exit !(ms <= limit)}' || fail "$1 took $2 ms, more than $limit_ms"
}

# A menu key, after a rest.
sleep 1.5
within_limit "menu key" "$("$probe" "$win" key Down || true)"
until_ok 10 menu_on 2 || fail "Down did not move to the second item"
xdotool key --window "$win" Up
until_ok 10 menu_on 1 || fail "Up did not move back to the first item"

start_game() {
  xdotool key --window "$win" Return
  until_ok 30 pixels "$win" 30,300=0,0,140 70,200=0,140,0 548,200=0,140,0 || fail "no garden after Start"
}

# Giving up after a rest of 1.5 s and of 3.5 s: the window's poll once slept
# for a second at a time, and whether a right click counted depended on
# which read was asleep when it came.
for rest in 1.5 3.5 2.5; do
  start_game
  sleep "$rest"
  xdotool mousemove --window "$win" 300 200 click 3
  until_ok 10 menu_on 1 || fail "the menu did not come back after a right click after a rest of $rest s"
  echo "right click after $rest s: the menu is back"
done

# The rover set down by a quick click after a rest, and then launched.
start_game
shot
spot=$(free_spot)
[ -n "$spot" ] || fail "no free place in the garden for the rover"
read -r x y <<<"$spot"
sleep 1.5
within_limit "placing the rover" "$("$probe" "$win" click "$x" "$y" || true)"
placed() { local at; at=$(rover) && ! apart "$at" "$x $y"; }
until_ok 10 placed || fail "the quick click did not place the rover at $x, $y (saw: $(rover))"

# The drag is read a second after placing.
sleep 1.5
tx=$((x < 310 ? x + 60 : x - 60)) ty=$((y < 216 ? y + 40 : y - 40))
"$probe" "$win" press "$x" "$y"
xdotool mousemove --window "$win" "$(((x + tx) / 2))" "$(((y + ty) / 2))" sleep 0.05 mousemove --window "$win" "$tx" "$ty"
sleep 0.2
within_limit "launching the rover" "$("$probe" "$win" release "$tx" "$ty" || true)"

kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the program exited with status $status after SIGTERM"
# A quick click on a stone is refused, and over: with the pointer resting
# there nothing is placed; moved onto free floor with no button down, the
# rover goes down there (the placing loop's rule). In a game of its own.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$game" >"$work/out" 2>"$work/err" &
game_pid=$!
find_window
until_ok 90 menu_on 1 || fail "the menu did not appear the second time"
start_game
shot
stone=$(stone_spot) spot=$(free_spot)
[ -n "$stone" ] && [ -n "$spot" ] || fail "no stone or no free place in the garden"
read -r x y <<<"$spot"
read -r sx sy <<<"$stone"
"$probe" "$win" click "$sx" "$sy" >/dev/null || true
sleep 1.5
[ -z "$(rover)" ] || fail "a click on the stone at $stone placed the rover at $(rover)"
xdotool mousemove --window "$win" "$x" "$y"
until_ok 10 placed || fail "after the refused click the rover did not go down on the free floor at $x, $y (saw: $(rover))"
echo "a refused click on the stone at $stone placed nothing; the rover went down at $spot, where the pointer came to rest"
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the second program exited with status $status after SIGTERM"
echo "input test passed"
