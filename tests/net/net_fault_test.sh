#!/usr/bin/env bash
# A whole scripted game between network namespaces of this test's own, under
# one fault on the way: the relay, the host, the guest and a late watcher
# each in a namespace, each wired to the relay's VDE switch through a
# wirefilter. Every copy must end with the host's state and picture, and so
# must the host's journal replayed alone.
#   net_fault_test.sh FAULT topiary-net topiary-relay topiary-replay GAMES_DIR [SITE_DIR]
#   SITE_DIR: the browser build; the guest is then the page in headless
#          Chromium (tests/hosts/web/net_guest.js), served by the relay
#   FAULT: delay      25 +- 5 ms each way on every wire (a round trip of 50 +- 10 ms)
#          loss       2% of the packets dropped each way at the relay (nftables)
#          partition  the guest cut off for 5 s while the host plays a shot
#          turn_partition  the guest cut off for 5 s as its own turn starts
# Skipped (77) only when not root, when the kernel refuses network
# namespaces, or (with SITE_DIR) when there is no Chromium; a missing tool is
# a failure (tools/setup.sh installs them).
set -euo pipefail
fault=$1 net=$(realpath -e "$2") relay=$(realpath -e "$3") replay=$(realpath -e "$4") games=$(realpath -e "$5")
site=${6:+$(realpath -e "$6")}
web=$(cd "$(dirname "${BASH_SOURCE[0]}")/../hosts/web" && pwd)
# The copies compared here with the host; the page compares itself.
compared=(guest watcher)
[ -z "$site" ] || compared=(watcher)
case "$fault" in delay | loss | partition | turn_partition) ;; *) echo "unknown fault '$fault'" >&2; exit 2 ;; esac
# The host stands at a shot's start until the watcher comes: shot 3 (side
# A's, in garden 2, the guest's turn behind it), or shot 2, the guest's own
# turn, whose move may reach the host while it stands there or after the cut.
hold=3 cut=''
case "$fault" in partition) cut=1 ;; turn_partition) cut=1 hold=2 ;; esac

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
chromium=${CHROMIUM:-/usr/bin/chromium}
[ -z "$site" ] || [ -x "$chromium" ] || skip "no Chromium at $chromium for the page (tools/setup.sh installs it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/topiary-netfault.XXXXXX")
tag="tnf$$"
namespaces=() pids=()
test_name="net_fault $fault" kill_at_exit=(pids) show_at_failure=('*.err' '*.log')
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
# The switches and wires run as daemons, known by their pid files. And
# whatever else is left in the namespaces (all of it this test's): a page's
# browser outlives the node that was killed above.
remove_wires() {
  local p f
  for f in "$work"/*.pid; do [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
  for p in "${namespaces[@]}"; do
    ip netns pids "$p" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
    ip netns delete "$p" 2>/dev/null || true
  done
}
at_exit+=(remove_wires)

for tool in ip nsenter nft vde_switch wirefilter ping python3 cmp ${site:+node convert}; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
if [ -n "$site" ]; then
  [ -f "$site/topiary-run.html" ] || fail "no browser build at $site: run ./check, or tools/web_build.sh"
  [ -d "$web/node_modules/puppeteer-core" ] || fail "puppeteer-core is not installed: run ./check, or npm ci in tests/hosts/web"
fi

# in_ns NAMESPACE COMMAND...: COMMAND in that network namespace. Not `ip
# netns exec`: it remounts / and /sys, which fails in a root that is no
# mount point (a chroot such as the bare Debian test's); nsenter only
# enters the network namespace. A command started in the background calls
# nsenter itself, so that $! is the command's own pid.
in_ns() {
  local ns=$1
  shift
  nsenter --net="/run/netns/$ns" -- "$@"
}

# The kernel's answer decides: a sandbox that refuses network namespaces
# (or a root without /dev/net/tun for the switches' taps) is told and skipped.
if ! out=$(ip netns add "$tag-relay" 2>&1); then
  skip "the kernel refuses network namespaces here: $out"
fi
namespaces+=("$tag-relay")
out=$(in_ns "$tag-relay" true 2>&1) || skip "a network namespace cannot be entered here: $out"
[ -c /dev/net/tun ] || skip "no /dev/net/tun here: the switches cannot make their taps"

# relay 10.77.0.1, host .2, guest .3, watcher .4, one VDE switch each.
number=1
for who in relay host guest watcher; do
  ns="$tag-$who"
  [ "$who" = relay ] || { ip netns add "$ns"; namespaces+=("$ns"); }
  in_ns "$ns" ip link set lo up
  nsenter --net="/run/netns/$ns" -- vde_switch --sock "$work/$who.switch" --tap tap0 --daemon --pidfile "$work/$who-switch.pid" \
    </dev/null >"$work/$who-switch.log" 2>&1 || fail "vde_switch did not start in $ns"
  until_ok 20 in_ns "$ns" ip link show tap0 >/dev/null 2>&1 || fail "no tap in $ns"
  in_ns "$ns" ip addr add "10.77.0.$number/24" dev tap0
  in_ns "$ns" ip link set tap0 up
  number=$((number + 1))
done
delay=()
[ "$fault" = delay ] && delay=(-d 25+5)
for who in host guest watcher; do
  wirefilter -v "$work/relay.switch:$work/$who.switch" "${delay[@]}" --daemon --pidfile "$work/$who-wire.pid" \
    </dev/null >"$work/$who-wire.log" 2>&1 || fail "wirefilter did not start for the $who"
done
# The wires are up when every client reaches the relay.
for who in host guest watcher; do
  until_ok 60 in_ns "$tag-$who" ping -c 1 -W 1 -q 10.77.0.1 >/dev/null 2>&1 || fail "the $who does not reach the relay"
done
say "four namespaces wired through VDE"

case "$fault" in
  delay)
    # The wire's delay is there: no round trip is shorter than 2 x 20 ms.
    rtt=$(in_ns "$tag-host" ping -c 10 -i 0.2 -q 10.77.0.1 | sed -n 's|^rtt min/avg/max/mdev = \([0-9.]*\)/\([0-9.]*\)/.*|\1 \2|p')
    read -r min avg <<<"$rtt"
    [ -n "$min" ] || fail "no round trips measured"
    awk -v m="$min" 'BEGIN { exit !(m >= 40) }' || fail "a round trip of $min ms: the wire's delay is not there"
    say "round trips host-relay: min $min ms, mean $avg ms"
    ;;
  loss)
    in_ns "$tag-relay" nft -f - <<'EOF'
table inet fault {
  counter lost {}
  chain in { type filter hook input priority 0; numgen random mod 100 < 2 counter name lost drop; }
  chain out { type filter hook output priority 0; numgen random mod 100 < 2 counter name lost drop; }
}
EOF
    say "2% of the relay's packets dropped each way"
    ;;
esac

nsenter --net="/run/netns/$tag-relay" -- "$relay" --listen 10.77.0.1:7681 ${site:+--site "$site"} \
  >"$work/relay.out" 2>"$work/relay.err" &
pids+=($!)
until_ok 30 grep -q '^listening on ' "$work/relay.out" || fail "the relay did not start"
url=ws://10.77.0.1:7681/

# start NAME NAMESPACE ARGS...: a copy of the game in the background; its pid in pid_NAME.
start() {
  local name=$1 ns=$2
  shift 2
  nsenter --net="/run/netns/$ns" -- "$net" --relay "$url" "$@" --journal "$work/$name.tj" --final-shot "$work/$name.png" \
    --final-state "$work/$name.json" --patience 240 >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  printf -v "pid_$name" %s $!
}
# finish NAME: waits (bounded) for the copy to end; fails unless it ended well.
finish() {
  local name=$1 pid_var="pid_$1" status=0
  until_ok 400 eval "! kill -0 ${!pid_var} 2>/dev/null" || fail "the $name did not end"
  wait "${!pid_var}" || status=$?
  [ "$status" = 0 ] || fail "the $name ended with status $status: $(tail -n 5 "$work/$name.err")"
}

# play: one whole game; fails unless every copy matches the host.
play() {
  # The watcher joins late, while the host stands at shot $hold.
  start host "$tag-host" --host --script "$games/net_host.script" --hold-at-shot $hold
  until_ok 120 grep -q '^room ' "$work/host.out" || fail "the host got no room"
  code=$(sed -n 's/^room //p' "$work/host.out")
  say "room $code"
  if [ -n "$site" ]; then
    # The page, and the Chromium it runs in, on the guest's wire.
    nsenter --net="/run/netns/$tag-guest" -- node "$web/net_guest.js" "http://10.77.0.1:7681/" "$code" "$work" \
      >"$work/guest.out" 2>"$work/guest.err" &
    pids+=($!)
    pid_guest=$!
  else
    start guest "$tag-guest" --join "$code" --turns "$games/net_guest.turns"
  fi
  until_ok 300 grep -q "holding at shot $hold for" "$work/host.err" || fail "the game did not reach shot $hold"
  until_ok 300 grep -q "the guest has joined" "$work/host.err" || fail "the guest did not join"
  say "the host stands at shot $hold, the guest in the room"

  if [ -n "$cut" ]; then
    # Cut off the guest: nothing in or out on its wire, while the host goes
    # on (its loopback stays, where the page's browser is driven).
    in_ns "$tag-guest" nft -f - <<'EOF'
table inet cut {
  counter cut {}
  chain in { type filter hook input priority 0; iifname "tap0" counter name cut drop; }
  chain out { type filter hook output priority 0; oifname "tap0" counter name cut drop; }
}
EOF
    say "the guest is cut off"
  fi
  start watcher "$tag-watcher" --watch "$code"
  if [ -n "$cut" ]; then
    # The fault's own length, not a wait for something.
    sleep 5
    dropped=$(in_ns "$tag-guest" nft list counter inet cut cut | sed -n 's/.*packets \([0-9]*\).*/\1/p')
    in_ns "$tag-guest" nft delete table inet cut
    say "the guest is back after 5 s; $dropped packets were dropped meanwhile"
    [ "${dropped:-0}" -gt 0 ] || fail "no packet to or from the guest while it was cut off: the cut was not mid-game"
    ! grep -q 'out of step\|stopped' "$work/host.err" ||
      fail "the host did not go on past the cut: $(cat "$work/host.err")"
  fi

  finish host
  # The page compares itself with the host's files once they are all written.
  : >"$work/host.done"
  finish guest
  [ -z "$site" ] || say "the page: $(tail -n 1 "$work/guest.out")"
  finish watcher
  say "all three copies ended"

  # The guest's turn was played: side B scored in garden 1, side A in the others.
  grep -q '"SideScore": \[0.0,2.0,1.0\]' "$work/host.json" || fail "the host's game did not end as scripted: $(grep SideScore "$work/host.json")"
  for copy in "${compared[@]}"; do
    cmp -s "$work/$copy.png" "$work/host.png" || fail "the $copy's picture is not the host's"
    cmp -s "$work/$copy.json" "$work/host.json" || fail "the $copy's state is not the host's"
    cmp -s "$work/$copy.tj" "$work/host.tj" || fail "the $copy's journal is not the host's"
  done
  "$replay" --journal "$work/host.tj" --final-shot "$work/replay.png" --final-state "$work/replay.json" \
    >"$work/replay.out" 2>"$work/replay.err" || fail "the host's journal does not replay"
  cmp -s "$work/replay.png" "$work/host.png" || fail "the journal replayed alone ends with another picture"
  # A replay's state dump also has the clock, beeps and notes: the game's part is compared.
  python3 - "$work/replay.json" "$work/host.json" <<'EOF' || fail "the journal replayed alone ends in another state"
import json, sys
replayed = json.load(open(sys.argv[1]))
for key in ("beeps", "clock_ms", "midi"):
    replayed.pop(key, None)
sys.exit(0 if replayed == json.load(open(sys.argv[2])) else 1)
EOF
}

if [ "$fault" = loss ]; then
  # A game is a few hundred packets: one that lost none (some 2% of games)
  # is played again, so that the losses are there for sure.
  for game in 1 2 3; do
    rm -f "$work"/*.tj "$work"/*.png "$work"/*.json "$work/host.done"
    play
    lost=$(in_ns "$tag-relay" nft list counter inet fault lost | sed -n 's/.*packets \([0-9]*\).*/\1/p')
    say "game $game: $lost packets dropped at the relay so far"
    [ "${lost:-0}" -gt 0 ] && break
  done
  [ "${lost:-0}" -gt 0 ] || fail "three games lost no packet: the loss is not there"
else
  play
fi
say "passed: the guest and the late watcher match the host, and so does the journal replayed alone"
