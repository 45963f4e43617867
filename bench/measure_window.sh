#!/usr/bin/env bash
# What the real window costs, measured from outside the process (its own
# accounting in /proc) under an Xvfb of its own:
#   idle at the menu   CPU for 10 s at the main menu, threads, resident memory;
#                      the same with SDL's OpenGL renderer forced (Mesa's
#                      llvmpipe under Xvfb) as the reference; and with SDL's
#                      dummy audio driver, which stands in for a sound card
#   idle after a shot  the same 10 s from the end of a shot on (the shot probe
#                      below, held open afterwards, with the dummy audio
#                      driver): the sound stream closes a few seconds after
#                      the shot's last coin beep
#   one shot           a whole 100-unit shot at speed 2 (tests/hosts/sdl/shot_probe):
#                      CPU over the shot, and its wall-clock length against the
#                      same shot with waits that never sleep, in the same run
#
#   bench/measure_window.sh [BUILD_DIR]      (default: build)
#
# Needs Xvfb, xdotool and ImageMagick (./check installs them) and a build with the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
game=$build/topiary-run
shot=$build/tests/hosts/sdl/shot_probe
for f in "$game" "$shot"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
idle_seconds=${IDLE_SECONDS:-10}
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
xvfb_pid='' pid=''

cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY SDL_RENDER_DRIVER

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ns() { date +%s%N; }
percent() { awk -v t="$1" -v s="$2" -v hz="$tick" 'BEGIN {printf "%.2f", 100 * t / hz / s}'; }
threads() { ls "/proc/$1/task" | wc -l; }
thread_names() { cat /proc/"$1"/task/*/comm | sed 's/[0-9]*$//' | sort | uniq -c | awk '{printf "%s%s x%d", sep, $2, $1; sep=", "}'; }
resident_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# idle_at_menu LABEL [ENV...]: starts the game, waits until the title has
# played and the menu stands still, then samples for idle_seconds.
idle_at_menu() {
  local label=$1
  shift
  env "$@" "$game" >"$work/game.out" 2>&1 &
  pid=$!
  local win
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
  [ -n "$win" ] || { echo "$label: no window" >&2; cat "$work/game.out" >&2; exit 1; }
  # The title takes about 4 s; the menu is up when the picture stops changing.
  sleep 4
  local before='' after
  for _ in $(seq 40); do
    after=$(import -window "$win" rgb:- 2>/dev/null | md5sum)
    [ "$after" = "$before" ] && break
    before=$after
    sleep 0.5
  done
  sleep 1
  sample_idle "$label"
}

# sample_idle LABEL: CPU of $pid over idle_seconds from now, its threads and
# memory at the end; then ends it.
sample_idle() {
  local t0 c0 t1 c1
  t0=$(now_ns) c0=$(cpu_ticks "$pid")
  sleep "$idle_seconds"
  t1=$(now_ns) c1=$(cpu_ticks "$pid")
  local seconds
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e9}')
  idle_cpu=$(percent $((c1 - c0)) "$seconds")
  idle_threads=$(threads "$pid")
  idle_names=$(thread_names "$pid")
  idle_rss=$(resident_mb "$pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=''
  printf '%-28s %6s %% of a core over %.1f s; %2d threads (%s); %5s MB resident\n' \
    "$1" "$idle_cpu" "$seconds" "$idle_threads" "$idle_names" "$idle_rss"
}

# idle_after_shot LABEL [ENV...]: the shot probe held open after its shot,
# sampled from the shot's end on.
idle_after_shot() {
  local label=$1
  shift
  env "$@" "$shot" --hold >"$work/shot.out" 2>&1 &
  pid=$!
  until grep -q '^shot end' "$work/shot.out"; do
    kill -0 "$pid" 2>/dev/null || { echo "$label: the shot probe ended early" >&2; cat "$work/shot.out" >&2; exit 1; }
    sleep 0.01
  done
  sample_idle "$label"
}

# one_shot LABEL [ARGS...]: CPU ticks over the shot and its length in ms.
one_shot() {
  local label=$1
  shift
  "$shot" "$@" >"$work/shot.out" 2>&1 &
  pid=$!
  local c0 c1
  until grep -q '^shot start' "$work/shot.out"; do
    kill -0 "$pid" 2>/dev/null || { echo "$label: the shot probe ended early" >&2; cat "$work/shot.out" >&2; exit 1; }
    sleep 0.01
  done
  c0=$(cpu_ticks "$pid")
  until grep -q '^shot end' "$work/shot.out"; do sleep 0.01; done
  c1=$(cpu_ticks "$pid")
  wait "$pid" || true
  pid=''
  shot_ms=$(sed -n 's/^shot end ms=\([0-9]*\).*/\1/p' "$work/shot.out")
  shot_cpu=$(percent $((c1 - c0)) "$(awk -v m="$shot_ms" 'BEGIN {print m / 1000}')")
  printf '%-28s %6s %% of a core over the shot; %s\n' "$label" "$shot_cpu" "$(grep '^shot end' "$work/shot.out")"
}

echo "== idle at the main menu (${idle_seconds} s)"
idle_at_menu "window's own choice"
own_rss=$idle_rss
idle_at_menu "OpenGL forced (reference)" SDL_RENDER_DRIVER=opengl
echo "ratio resident own/OpenGL: $(awk -v a="$own_rss" -v b="$idle_rss" 'BEGIN {printf "%.2f", a / b}')"

# This machine may have no sound card; SDL's dummy audio driver stands in
# for one, to show what the sound stream costs while the game waits.
idle_at_menu "with an audio device" SDL_AUDIODRIVER=dummy
idle_after_shot "after a shot, audio device" SDL_AUDIODRIVER=dummy

echo "== one 100-unit shot at speed 2"
one_shot "waits that spin (reference)" --spin
spin_ms=$shot_ms spin_cpu=$shot_cpu
one_shot "waits that sleep"
echo "ratio length sleeping/spinning: $(awk -v a="$shot_ms" -v b="$spin_ms" 'BEGIN {printf "%.4f", a / b}');" \
  "CPU sleeping/spinning: $(awk -v a="$shot_cpu" -v b="$spin_cpu" 'BEGIN {printf "%.3f", a / b}')"
