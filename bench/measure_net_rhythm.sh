#!/usr/bin/env bash
# How many messages a network game's host and guest send the relay a
# second, phase by phase, in real windows under Xvfbs of their own (as
# bench/measure_net_latency.sh plays): the host places its rover and aims
# (the pointer held down and moved at some 100 moves a second for AIM_SECONDS),
# its shot rolls, then the guest does the same. Every message is one send()
# of the program's link to the relay, counted from outside with strace.
# The model of bench/net/load.cpp's game rhythm takes its rates from here.
#
#   bench/measure_net_rhythm.sh [BUILD_DIR]   (default: build)
# Environment: GAME (another topiary-run, e.g. one of an older commit, for
# its clients' cadence; the relay stays this build's), AIM_SECONDS (3).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
game=${GAME:-$build/topiary-run} probe=$build/tests/hosts/sdl/latency_probe relay=$build/src/relay/topiary-relay
for f in "$game" "$probe" "$relay"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
aim=${AIM_SECONDS:-3}
work=$(mktemp -d)
relay_pid='' host_pid='' guest_pid='' xvfb2_pid=''
kill_at_exit=(relay_pid host_pid guest_pid xvfb2_pid) subject=game
explain_failure() { cat "$work/host.err" "$work/guest.err"; }
. tests/hosts/sdl/xvfb_lib.sh

. bench/net_windows_lib.sh
start_relay
start_two_displays
# Only the link's sends are traced (seccomp: the rest of the program runs as
# it would); each line has its time.
trace() { strace -f -qq --seccomp-bpf -e trace=sendto -e signal=none -ttt -o "$1" "${@:2}"; }
SDL_AUDIODRIVER=dummy trace "$work/host.trace" "$game" --host --relay "$url" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
read_room_code
DISPLAY=$guest_display SDL_AUDIODRIVER=dummy trace "$work/guest.trace" "$game" --join "$code" --relay "$url" \
  >"$work/guest.out" 2>"$work/guest.err" &
guest_pid=$!
find_windows
# (The rate while a shot rolls does not depend on its speed.)
start_fastest_game

now() { date +%s.%N; }
# turn WIN NAME: places the rover, aims for `aim` seconds moving the pointer
# round the rover, launches; the phases' times go to $work/phases.
turn() {
  local w=$1 x y i t0 end
  win=$w
  until_ok 60 still "$w" || fail "no still garden in window $w"
  read -r x y <<<"$(free_spot)"
  [ -n "$x" ] || fail "no free floor"
  "$probe" "$w" click "$x" "$y" >/dev/null || true
  sleep 1.3
  "$probe" "$w" press "$x" "$y"
  t0=$(now)
  end=$(awk -v t="$t0" -v a="$aim" 'BEGIN { printf "%.3f", t + a }')
  i=0
  while awk -v n="$(now)" -v e="$end" 'BEGIN { exit !(n < e) }'; do
    # A circle of 40 pixels round the rover, a step a move.
    xdotool mousemove --window "$w" $((x + (i % 8 < 4 ? i % 4 : 4 - i % 4) * 10 - 20)) $((y + ((i + 2) % 8 < 4 ? (i + 2) % 4 : 4 - (i + 2) % 4) * 10 - 20))
    i=$((i + 1))
  done
  echo "$2_aim $t0 $(now) $i" >>"$work/phases"
  "$probe" "$w" release "$x" "$((y > 216 ? y - 40 : y + 40))" >/dev/null || true
  t0=$(now)
  # The shot rolls until the garden stands still (`still` looks for half a
  # second), then the game waits for the next hand.
  until_ok 60 still "$w" || fail "the shot did not end in window $w"
  end=$(awk -v t="$(now)" 'BEGIN { printf "%.3f", t - 0.5 }')
  echo "$2_shot $t0 $end 0" >>"$work/phases"
  sleep 2
  echo "$2_wait $end $(now) 0" >>"$work/phases"
}
: >"$work/phases"
turn "$host_win" host
DISPLAY=$guest_display turn "$guest_win" guest
sleep 1
kill "$host_pid" "$guest_pid" 2>/dev/null || true
wait "$host_pid" "$guest_pid" 2>/dev/null || true
host_pid='' guest_pid=''

# sends TRACE FROM TO: the sends in that time.
sends() { awk -v a="$2" -v b="$3" '$2 + 0 >= a && $2 + 0 < b && /sendto\(/ && !/unfinished/ && !/resumed/ {n++} END {print n + 0}' "$1"; }
printf '%-11s %7s %7s %15s %15s\n' phase seconds moves host_sends/s guest_sends/s
while read -r phase from to moves; do
  s=$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.2f", b - a }')
  h=$(sends "$work/host.trace" "$from" "$to") g=$(sends "$work/guest.trace" "$from" "$to")
  awk -v p="$phase" -v s="$s" -v m="$moves" -v h="$h" -v g="$g" 'BEGIN { printf "%-11s %7.2f %7d %15.1f %15.1f\n", p, s, m, h / s, g / s }'
done <"$work/phases"
