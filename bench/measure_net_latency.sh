#!/usr/bin/env bash
# A guest's input to its own picture over a relay on loopback, in real
# windows under an Xvfb of its own, measured from outside the processes
# (tests/hosts/sdl/latency_probe clicks through XTest and reads the window's
# pixels until they change). A host and a guest window side by side play a
# game at the fastest speed; in each round the host places its rover by a
# quick click on free floor and launches it, then, once the guest's picture
# stands still at its turn, the guest does the same:
#   host placement   the host's own click to its picture (no network)
#   guest placement  the guest's click to the guest's picture: to the relay,
#                    the host's game, its journal back through the relay,
#                    the guest's copy of the game
#   round trip       bench topiary-relay-ping through the same relay, between
#                    the rounds: guest to host to guest by the game's link
# Reported as medians and worsts; the added latency (guest less host) as a
# ratio to the round trip's median.
#
#   bench/measure_net_latency.sh [BUILD_DIR]      (default: build; RUNS=10, JOIN_AFTER=0)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
game=$build/topiary-run probe=$build/tests/hosts/sdl/latency_probe relay=$build/src/relay/topiary-relay
ping=$build/bench/topiary-relay-ping
for f in "$game" "$probe" "$relay" "$ping"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
runs=${RUNS:-10}
work=$(mktemp -d)
relay_pid='' host_pid='' guest_pid=''
kill_at_exit=(relay_pid host_pid guest_pid xvfb2_pid) subject=game
xvfb2_pid=''
explain_failure() {
  echo "host's clicks so far (ms): $(tr '\n' ' ' <"$work/host" 2>/dev/null)"
  echo "round trips so far (ms): $(tr '\n' ' ' <"$work/ping" 2>/dev/null | cut -c1-200)"
  cat "$work/host.err" "$work/guest.err"
}
. tests/hosts/sdl/xvfb_lib.sh

. bench/net_windows_lib.sh
start_relay
start_two_displays
"$game" --host --relay "$url" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
read_room_code
# The guest at once, or JOIN_AFTER seconds later, as a friend given the
# code joins (its copy runs through what it missed, then keeps a little
# behind the host).
sleep "${JOIN_AFTER:-0}"
DISPLAY=$guest_display "$game" --join "$code" --relay "$url" >"$work/guest.out" 2>"$work/guest.err" &
guest_pid=$!
find_windows
# The guest's window is left where it opened: moved by hand, it took
# clicks at other places.
start_fastest_game

# turn WIN FILE: a placement timed into FILE, then a launch.
turn() {
  local w=$1 x y tx ty
  win=$w
  until_ok 60 still "$w" || fail "no still garden in window $w"
  read -r x y <<<"$(free_spot)"
  [ -n "$x" ] || fail "no free floor"
  sleep "0.$((RANDOM % 9 + 1))"
  local t0 ms
  t0=$(date +%s%N)
  if ! ms=$("$probe" "$w" click "$x" "$y"); then
    # Not within the probe's 3 s: screenshots until the picture changes,
    # timed here (to a screenshot's time, some 50 ms).
    cp "$work/shot.png" "$work/before.png"
    changed() {
      import -window "$w" "$work/now.png" 2>/dev/null &&
        [ "$(convert "$work/before.png" "$work/now.png" -metric AE -compare -format '%[distortion]' info: 2>/dev/null)" != 0 ]
    }
    until_ok 30 changed || fail "a placement did not show in window $w in 30 s"
    ms=$((($(date +%s%N) - t0) / 1000000))
  fi
  echo "$ms" >>"$2"
  sleep 1.3
  tx=$((x < 310 ? x + 60 : x - 60)) ty=$((y < 216 ? y + 40 : y - 40))
  "$probe" "$w" press "$x" "$y"
  xdotool mousemove --window "$w" "$tx" "$ty"
  sleep 0.1
  # The guest's launch may show later than the probe waits (see above).
  "$probe" "$w" release "$tx" "$ty" >/dev/null || true
}

: >"$work/host" : >"$work/guest" : >"$work/ping"
for ((i = 0; i < runs; i++)); do
  turn "$host_win" "$work/host"
  "$ping" "$url" 20 | sed -n 's/^\([0-9.]*\)$/\1/p' >>"$work/ping"
  DISPLAY=$guest_display turn "$guest_win" "$work/guest"
done

stats() { sort -n "$1" | awk '{v[NR] = $1} END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print NR, m, v[NR] }'; }
read -r hn hm hw <<<"$(stats "$work/host")"
read -r gn gm gw <<<"$(stats "$work/guest")"
read -r pn pm pw <<<"$(stats "$work/ping")"
printf 'host placement   n=%d median %.1f ms  worst %.1f ms\n' "$hn" "$hm" "$hw"
printf 'guest placement  n=%d median %.1f ms  worst %.1f ms\n' "$gn" "$gm" "$gw"
printf 'round trip       n=%d median %.3f ms  worst %.3f ms\n' "$pn" "$pm" "$pw"
awk -v g="$gm" -v h="$hm" -v p="$pm" 'BEGIN { printf "added (guest - host, medians) %.1f ms = %.1f round trips; guest / host %.2f\n", g - h, (g - h) / p, g / h }'
