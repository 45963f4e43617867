#!/usr/bin/env bash
# Input to picture in the real window, measured from outside the process
# (tests/hosts/sdl/latency_probe sends the input through XTest and reads the
# window's pixels back until they change), under an Xvfb of its own:
#   20 placements  a game started, a rest of 0.3 to 3.2 s with the pointer
#                  still, a quick click on free floor, the time until the
#                  rover shows
#   20 launches    a second later a drag, the time from its release until
#                  the rover moves; at the fastest speed the shot soon ends
#                  and a right click at the next placement gives the game up
#   20 menu keys   Down and Up at the main menu after a rest
# Reported as median and worst, and as ratios to one display frame (16.7 ms).
#
#   bench/measure_latency.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
game=$build/topiary-run probe=$build/tests/hosts/sdl/latency_probe
for f in "$game" "$probe"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
runs=${RUNS:-20}
work=$(mktemp -d)
game_pid=''
kill_at_exit=(game_pid) subject=game

. tests/hosts/sdl/xvfb_lib.sh
start_xvfb 1024x768
"$game" >"$work/out" 2>"$work/err" &
game_pid=$!
find_window
. tests/hosts/sdl/garden_lib.sh
until_ok 90 menu_on 1 || fail "no menu"

: >"$work/keys"
for ((i = 0; i < runs; i++)); do
  sleep "0.$((RANDOM % 9 + 1))"
  name=Down item=2
  [ $((i % 2)) -eq 1 ] && name=Up item=1
  "$probe" "$win" key "$name" >>"$work/keys" || fail "a menu key did not show"
  until_ok 10 menu_on "$item" || fail "the menu did not follow $name"
done

: >"$work/places" : >"$work/launches"
choose_fastest_speed
for ((i = 0; i < runs; i++)); do
  xdotool key --window "$win" Return
  until_ok 30 pixels "$win" 30,300=0,0,140 70,200=0,140,0 || fail "no garden"
  shot
  read -r x y <<<"$(free_spot)"
  sleep "$((RANDOM % 3)).$((RANDOM % 10))"
  sleep 0.3
  "$probe" "$win" click "$x" "$y" >>"$work/places" || fail "placement $i did not show"
  sleep 1.3
  tx=$((x < 310 ? x + 60 : x - 60)) ty=$((y < 216 ? y + 40 : y - 40))
  "$probe" "$win" press "$x" "$y"
  xdotool mousemove --window "$win" "$tx" "$ty"
  sleep 0.1
  "$probe" "$win" release "$tx" "$ty" >>"$work/launches" || fail "launch $i did not show"
  give_up() {
    xdotool mousemove --window "$win" 20 200 click 3 key --window "$win" space
    until_ok 1 menu_on 1
  }
  until_ok 60 give_up || fail "no menu after giving up"
done

report() {
  sort -n "$2" | awk -v what="$1" '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-12s n=%d median %.1f ms (%.2f frames)  worst %.1f ms (%.2f frames)\n", what, NR, m, m / 16.7, v[NR], v[NR] / 16.7
  }'
}
report "menu key" "$work/keys"
report "placement" "$work/places"
report "launch" "$work/launches"
