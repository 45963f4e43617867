#!/usr/bin/env bash
# What the real window costs, this build against a reference build, in one
# run under one Xvfb of its own, the two taking turns (RUNS rounds):
#   one shot   a whole 100-unit shot at speed 2 (tests/hosts/sdl/shot_probe, no
#              sound): the game's CPU and the X server's over the shot, the
#              game's wakes a second, and the shot's length by the game's clock
#   idle       IDLE_SECONDS at the main menu of topiary-run: the game's CPU,
#              its wakes a second in all its threads together, the X server's CPU
#   sound      this build only: the same shot with the built-in synthesizer
#              playing a note at every bounce (SDL's dummy audio driver stands
#              in for a sound card), with FluidSynth's OpenMP allowed the
#              machine's cores (OMP_NUM_THREADS unset) and held to one
# CPU is on-CPU time from /proc/PID/task/*/schedstat (nanoseconds, every
# thread), wakes the times a thread was put on a CPU (its third field).
# Reported per run, then as means and as ratios this/reference.
#
#   bench/measure_window_cost.sh [BUILD_DIR [REFERENCE_BUILD_DIR]]
#
# BUILD_DIR (default build) needs the tests built. Without a reference build
# one is made in BUILD_DIR/reference from REFERENCE_REV (default b214083,
# the last build whose waits woke 0.3 ms early and spun, and which uploaded
# the whole screen every frame).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
runs=${RUNS:-3}
idle_seconds=${IDLE_SECONDS:-10}
reference_rev=${REFERENCE_REV:-b214083}
# probe BUILD: its shot probe (the reference's tree has the tests of the
# window in tests/hosts/sdl/).
probe() { if [ -d "$1/tests/hosts/sdl" ]; then echo "$1/tests/hosts/sdl/shot_probe"; else echo "$1/tests/hosts/sdl/shot_probe"; fi; }
ref=${2:-}
if [ -z "$ref" ]; then
  ref=$build/reference
  if [ ! -x "$ref/topiary-run" ] || [ ! -x "$(probe "$ref")" ] ||
    [ "$(cat "$ref/.rev" 2>/dev/null)" != "$reference_rev" ]; then
    echo "building the reference ($reference_rev) in $ref (log: $ref.log)" >&2
    rm -rf "$ref" "$ref-src"
    mkdir -p "$ref-src"
    git -C "$root" archive "$reference_rev" | tar -x -C "$ref-src"
    {
      cmake -S "$ref-src" -B "$ref" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPIARY_BENCH=OFF -DTOPIARY_PACKAGE_TEST=OFF &&
        cmake --build "$ref" -j"${JOBS:-8}"
    } >"$ref.log" 2>&1 || { echo "the reference did not build: see $ref.log" >&2; exit 1; }
    echo "$reference_rev" >"$ref/.rev"
  fi
fi
ref=$(realpath "$ref")
for b in "$build" "$ref"; do
  for f in "$b/topiary-run" "$(probe "$b")"; do
    [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
  done
done
case "$("$build/tests/hosts/sdl/shot_probe" --help 2>&1 || true)" in *--sound*) ;; *) echo "$build: shot_probe without --sound" >&2; exit 1 ;; esac

work=$(mktemp -d)
pid=''
kill_at_exit=(pid) subject=program
. tests/hosts/sdl/xvfb_lib.sh
start_xvfb 1280x1024
# Each run says how it wants its sound.
unset SDL_AUDIODRIVER TOPIARY_MIDI_PORT

# stats PID: "ns runs", summed over the threads it has now.
# (%.0f: mawk's %d stops at 2^31 ns, about 2 s.)
stats() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1; n += $3} END {printf "%.0f %.0f\n", ns, n}'; }
now_ns() { date +%s%N; }

# shot LABEL BUILD [ENV...] -- [ARGS...]: appends "label game% x% wakes/s ms" to $work/results.
shot() {
  local label=$1 b=$2 envs=()
  shift 2
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env ${envs[@]+"${envs[@]}"} "$(probe "$b")" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  until_ok 30 grep -q '^shot start' "$work/out" || fail "$label: the shot did not start"
  local g0 x0 t0 g1 x1 t1
  read -r -a g0 <<<"$(stats "$pid")"
  read -r -a x0 <<<"$(stats "$xvfb_pid")"
  t0=$(now_ns)
  until_ok 120 grep -q '^shot end' "$work/out" || fail "$label: the shot did not end"
  read -r -a g1 <<<"$(stats "$pid")"
  read -r -a x1 <<<"$(stats "$xvfb_pid")"
  t1=$(now_ns)
  wait "$pid" || fail "$label: the probe failed"
  pid=''
  local ms
  ms=$(sed -n 's/^shot end ms=\([0-9]*\).*/\1/p' "$work/out")
  awk -v l="$label" -v g="$((g1[0] - g0[0]))" -v n="$((g1[1] - g0[1]))" -v x="$((x1[0] - x0[0]))" \
    -v t="$((t1 - t0))" -v ms="$ms" \
    'BEGIN {printf "%s %.3f %.3f %.1f %d\n", l, 100 * g / t, 100 * x / t, n / (t / 1e9), ms}' >>"$work/results"
  tail -1 "$work/results"
}

# idle LABEL BUILD: appends "label game% x% wakes/s" for idle_seconds at the menu.
idle() {
  local label=$1 b=$2
  TOPIARY_MIDI_PORT=none "$b/topiary-run" >"$work/out" 2>"$work/err" &
  pid=$!
  local win
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
  [ -n "$win" ] || fail "$label: no window"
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
  local g0 x0 t0 g1 x1 t1
  read -r -a g0 <<<"$(stats "$pid")"
  read -r -a x0 <<<"$(stats "$xvfb_pid")"
  t0=$(now_ns)
  sleep "$idle_seconds"
  read -r -a g1 <<<"$(stats "$pid")"
  read -r -a x1 <<<"$(stats "$xvfb_pid")"
  t1=$(now_ns)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=''
  awk -v l="$label" -v g="$((g1[0] - g0[0]))" -v n="$((g1[1] - g0[1]))" -v x="$((x1[0] - x0[0]))" \
    -v t="$((t1 - t0))" \
    'BEGIN {printf "%s %.4f %.4f %.1f\n", l, 100 * g / t, 100 * x / t, n / (t / 1e9)}' >>"$work/results"
  tail -1 "$work/results"
}

: >"$work/results"
echo "== $runs rounds; columns: what, game % of a core, X server %, game wakes/s[, shot ms]"
for ((i = 1; i <= runs; i++)); do
  shot shot-ref "$ref" TOPIARY_MIDI_PORT=none --
  shot shot-new "$build" TOPIARY_MIDI_PORT=none --
  idle idle-ref "$ref"
  idle idle-new "$build"
  shot sound-omp "$build" SDL_AUDIODRIVER=dummy -- --sound
  shot sound-1thread "$build" SDL_AUDIODRIVER=dummy OMP_NUM_THREADS=1 -- --sound
done

echo "== means over $runs runs (min-max), and ratios this build / reference"
awk '
  { n[$1]++; for (c = 2; c <= NF; c++) { s[$1, c] += $c; if (n[$1] == 1 || $c < lo[$1, c]) lo[$1, c] = $c; if (n[$1] == 1 || $c > hi[$1, c]) hi[$1, c] = $c } cols[$1] = NF }
  function m(k, c) { return s[k, c] / n[k] }
  END {
    split("shot-ref shot-new idle-ref idle-new sound-omp sound-1thread", order, " ")
    split("game% x-server% wakes/s ms", name, " ")
    for (i = 1; i <= 6; i++) {
      k = order[i]; if (!(k in n)) continue
      line = sprintf("%-14s", k)
      for (c = 2; c <= cols[k]; c++) line = line sprintf("  %s %.4g (%.4g-%.4g)", name[c - 1], m(k, c), lo[k, c], hi[k, c])
      print line
    }
    printf "ratio shot new/ref: game %.3f, X server %.3f, game + X server %.3f, wakes %.3f, length %.4f\n",
      m("shot-new", 2) / m("shot-ref", 2), m("shot-new", 3) / m("shot-ref", 3),
      (m("shot-new", 2) + m("shot-new", 3)) / (m("shot-ref", 2) + m("shot-ref", 3)),
      m("shot-new", 4) / m("shot-ref", 4), m("shot-new", 5) / m("shot-ref", 5)
    printf "ratio idle new/ref: game %.3f, wakes %.3f\n", m("idle-new", 2) / m("idle-ref", 2), m("idle-new", 4) / m("idle-ref", 4)
    printf "ratio sound one OpenMP thread / OpenMP unbounded: game %.3f\n", m("sound-1thread", 2) / m("sound-omp", 2)
  }' "$work/results"
