#!/usr/bin/env bash
# How many rooms one relay holds on one core with every room in play: for
# each count, a fresh topiary-relay pinned to one core (taskset) and
# topiary-relay-load on other cores, every room a host sending journal
# pieces, a guest sending input and watchers reading. Per count: the p99 of
# the relay's delay (queued by the sender to read by the receiver, both on
# one monotonic clock) against the 20 ms wanted, the share of its core the
# relay used, and its resident memory per room (VmRSS of /proc/PID/status
# with the rooms in play, less the same before the first connection).
#
#   bench/measure_relay_rooms.sh [BUILD_DIR] [COUNT...]   (default: build, 250 500 1000 1500 2000)
# Environment: RELAY_CPU (default 2), LOAD_CPUS (default 3-8), WATCHERS (2),
# PIECE_RATE (20 a second), INPUT_RATE (20 a second), WARMUP (3 s), MEASURE_SECONDS (10 s),
# THREADS (4), NICE (-10), LIMIT_MS (20), STOP_PAST=1 to stop at the first count past the limit,
# REFERENCE_RELAY (another topiary-relay binary, measured at each count just
# after this build's, e.g. one built by bench/build_reference_relay.sh),
# LOAD_OPTS (more options for topiary-relay-load, e.g. a game's rhythm:
# "--aim-seconds 3 --shot-seconds 12", the rates of today's clients),
# REFERENCE_LOAD_OPTS (the same for the reference relay's runs when its
# clients had another rhythm: "--aim-seconds 3 --shot-seconds 12 --aim-rate 60
# --shot-rate 4 --input-aim-rate 60" for those before the journal's pieces were gathered).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(250 500 1000 1500 2000)
relay=$build/src/relay/topiary-relay load=$build/bench/topiary-relay-load
for f in "$relay" "$load"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)" >&2; exit 1; }
done
relay_cpu=${RELAY_CPU:-2} load_cpus=${LOAD_CPUS:-3-8}
watchers=${WATCHERS:-2} piece_rate=${PIECE_RATE:-20} input_rate=${INPUT_RATE:-20}
warmup=${WARMUP:-3} seconds=${SECONDS_MEASURED:-${MEASURE_SECONDS:-10}} threads=${THREADS:-4} limit=${LIMIT_MS:-20}
# Four connections a room, and the relay's table of them is as large as this.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
relay_pid=''
trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
# On a machine that other work keeps busy, the relay and the load would wait
# for their cores behind it and the delays would be the machine's: both run
# at a higher priority (NICE, default -10; root only, else as they are).
boost=''
if [ "$(id -u)" = 0 ] && [ "${NICE:--10}" != 0 ]; then boost="nice -n ${NICE:--10}"; fi
failed=0

relays=("$relay")
[ -n "${REFERENCE_RELAY:-}" ] && relays+=("$(realpath "$REFERENCE_RELAY")")
printf '%-10s %-6s %-10s %-10s %-10s %-9s %-10s %-11s %s\n' relay rooms p50_ms p99_ms p99/limit max_ms relay_core rss_kb/room delivered
for n in "${counts[@]}"; do
for subject in "${relays[@]}"; do
  name=this opts=${LOAD_OPTS:-}
  [ "$subject" = "$relay" ] || name=reference opts=${REFERENCE_LOAD_OPTS:-${LOAD_OPTS:-}}
  # The relay's limits on tries and connections from one address are for the
  # open network; every client here is on one loopback address.
  $boost taskset -c "$relay_cpu" "$subject" --listen 127.0.0.1:0 --max-rooms 1000000 --connections-per-address 1000000 \
    --join-burst 1000000 --joins-per-second 1000000 --watchers "$((watchers > 0 ? watchers : 1))" \
    >"$work/relay.out" 2>"$work/relay.err" &
  relay_pid=$!
  for _ in $(seq 100); do grep -q '^listening on ' "$work/relay.out" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")
  [ -n "$port" ] || { echo "the relay did not start: $(cat "$work/relay.err")" >&2; exit 1; }
  rss0=$(rss_kb "$relay_pid")
  $boost taskset -c "$load_cpus" "$load" --relay "ws://127.0.0.1:$port/" --rooms "$n" --watchers "$watchers" \
    --piece-rate "$piece_rate" --input-rate "$input_rate" --warmup "$warmup" --seconds "$seconds" --threads "$threads" $opts \
    >"$work/load.out" 2>"$work/load.err" &
  load_pid=$!
  for _ in $(seq 600); do grep -q '^ready ' "$work/load.out" 2>/dev/null && break; kill -0 "$load_pid" 2>/dev/null || break; sleep 0.1; done
  if grep -q '^ready ' "$work/load.out"; then
    # The relay's CPU over the measured seconds only (after the warm-up).
    sleep "$warmup"
    t0=$(cpu_ticks "$relay_pid") w0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(cpu_ticks "$relay_pid") w1=$(date +%s.%N)
    rss1=$(rss_kb "$relay_pid")
  fi
  status=0
  wait "$load_pid" || status=$?
  kill "$relay_pid" 2>/dev/null || true
  wait "$relay_pid" 2>/dev/null || true
  relay_pid=''
  line=$(tail -1 "$work/load.out")
  if [ "$status" != 0 ] || ! grep -q '^ready ' "$work/load.out"; then
    echo "$n rooms: the load did not run through (status $status): $line $(cat "$work/load.err")" >&2
    failed=1
    continue
  fi
  get() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $line"; }
  awk -v name="$name" -v n="$n" -v p50="$(get journal_p50_ms)" -v p99="$(get journal_p99_ms)" -v max="$(get journal_max_ms)" \
      -v ip99="$(get input_p99_ms)" -v limit="$limit" -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" \
      -v rss0="$rss0" -v rss1="$rss1" -v got="$(get piece_deliveries)" -v of="$(sed -n 's/.* of \([0-9]*\) .*/\1/p' <<<"$line")" \
      'BEGIN { printf "%-10s %-6d %-10.2f %-10.2f %-10.3f %-9.1f %-10.3f %-11.1f %s/%s (input p99 %.2f ms)\n",
               name, n, p50, p99, p99 / limit, max, (t1 - t0) / hz / (w1 - w0), (rss1 - rss0) / n, got, of, ip99 }'
  if [ "${STOP_PAST:-0}" = 1 ] && [ "$name" = this ] && awk -v p="$(get journal_p99_ms)" -v l="$limit" 'BEGIN { exit !(p > l) }'; then break 2; fi
done
done
exit "$failed"
