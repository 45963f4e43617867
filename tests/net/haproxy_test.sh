#!/usr/bin/env bash
# Two relays behind HAProxy with the shipped configuration, on loopback:
# several rooms played at once through the proxy, both members of every
# room on the one relay that holds it, each game as the host's. And a relay
# takes a player's address from X-Forwarded-For only from a proxy it trusts.
#   haproxy_test.sh topiary-net topiary-relay HAPROXY_CFG GAMES_DIR
set -euo pipefail
net=$(realpath -e "$1") relay=$(realpath -e "$2") cfg=$(realpath -e "$3") games=$(realpath -e "$4")
rooms=6

work=$(mktemp -d "${TMPDIR:-/tmp}/topiary-haproxy.XXXXXX")
pids=()
test_name=haproxy kill_at_exit=(pids) show_at_failure=('*.err' '*.log')
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
for tool in haproxy python3 cmp; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done

# Relay 0 trusts the proxy on 127.0.0.1; relay 1 trusts another address, so
# that a forged X-Forwarded-For sent to it straight is seen to be ignored.
port=()
for k in 0 1; do
  trusted=127.0.0.1
  [ $k = 1 ] && trusted=127.0.0.2
  "$relay" --listen 127.0.0.1:0 --shard $k/2 --trusted-proxy $trusted >"$work/relay$k.out" 2>"$work/relay$k.log" &
  pids+=($!)
  until_ok 30 grep -q '^listening on ' "$work/relay$k.out" || fail "relay $k did not start"
  port[$k]=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay$k.out")
done

haproxy -c -q -f "$cfg" || fail "HAProxy does not take $cfg"
# A free port for the proxy: taken again if another program took it first.
lb=''
for _ in 1 2 3 4 5; do
  try=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  TOPIARY_LISTEN=127.0.0.1:$try TOPIARY_RELAY0=127.0.0.1:${port[0]} TOPIARY_RELAY1=127.0.0.1:${port[1]} \
    haproxy -db -f "$cfg" >"$work/haproxy.log" 2>&1 &
  proxy=$!
  if until_ok 30 eval "kill -0 $proxy 2>/dev/null && (exec 3<>/dev/tcp/127.0.0.1/$try) 2>/dev/null"; then
    pids+=($proxy)
    lb=$try
    break
  fi
  wait $proxy 2>/dev/null || true
done
[ -n "$lb" ] || fail "HAProxy did not start: $(cat "$work/haproxy.log")"
say "relays on ${port[0]} and ${port[1]}, HAProxy on $lb"

# Every room's host and guest through the proxy, all at once.
for i in $(seq $rooms); do
  "$net" --relay "ws://127.0.0.1:$lb/" --host --script "$games/net_host.script" --journal "$work/host$i.tj" \
    --final-shot "$work/host$i.png" --final-state "$work/host$i.json" --patience 120 >"$work/host$i.out" 2>"$work/host$i.err" &
  pids+=($!)
  printf -v "host_$i" %s $!
done
for i in $(seq $rooms); do
  until_ok 60 grep -q '^room ' "$work/host$i.out" || fail "host $i got no room: $(cat "$work/host$i.err")"
  code[$i]=$(sed -n 's/^room //p' "$work/host$i.out")
  "$net" --relay "ws://127.0.0.1:$lb/" --join "${code[$i]}" --turns "$games/net_guest.turns" --journal "$work/guest$i.tj" \
    --final-shot "$work/guest$i.png" --final-state "$work/guest$i.json" --patience 120 >"$work/guest$i.out" 2>"$work/guest$i.err" &
  pids+=($!)
  printf -v "guest_$i" %s $!
done
for i in $(seq $rooms); do
  for who in guest host; do
    pid_var="${who}_$i" status=0
    until_ok 300 eval "! kill -0 ${!pid_var} 2>/dev/null" || fail "the $who of room $i did not end"
    wait "${!pid_var}" || status=$?
    [ $status = 0 ] || fail "the $who of room $i (${code[$i]}) ended with status $status: $(tail -n 3 "$work/$who$i.err")"
  done
  cmp -s "$work/guest$i.png" "$work/host$i.png" || fail "room $i: the guest's picture is not the host's"
  cmp -s "$work/guest$i.json" "$work/host$i.json" || fail "room $i: the guest's state is not the host's"
  grep -q '"SideScore": \[0.0,2.0,1.0\]' "$work/host$i.json" || fail "room $i: the game did not end as scripted"
done
say "$rooms games through the proxy, every guest's as its host's"

# Each room opened on one relay, its guest joined there, and that relay is
# the one the code's shard names.
used=(0 0)
for i in $(seq $rooms); do
  c=${code[$i]}
  shard=$(python3 -c 'import sys, zlib; print(zlib.crc32(sys.argv[1].encode()) % 2)' "$c")
  for k in 0 1; do
    opened=0 joined=0
    grep -q "room $c opened by " "$work/relay$k.log" && opened=1
    grep -q "room $c joined by .* as guest" "$work/relay$k.log" && joined=1
    if [ $k = "$shard" ]; then
      [ $opened$joined = 11 ] || fail "room $c (shard $shard): opened $opened, guest joined $joined on relay $k"
      used[$k]=$((used[$k] + 1))
    else
      [ $opened$joined = 00 ] || fail "room $c (shard $shard) seen on relay $k too"
    fi
  done
done
[ "${used[0]}" -gt 0 ] && [ "${used[1]}" -gt 0 ] || fail "the creates did not spread: ${used[*]} rooms on the two relays"
say "rooms per relay: ${used[*]}; both members of each on its code's relay"

# X-Forwarded-For, sent straight to a relay: its last address counts from
# a trusted proxy, and nothing of it otherwise or when it is no address.
# Sent through the proxy, the player's own header is replaced by the proxy's.
python3 - "${port[0]}" "${port[1]}" "$lb" "$work" <<'EOF' || fail "X-Forwarded-For is not read as it should be"
import base64, os, re, socket, sys, time
trusting, untrusting, proxy, work = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def create_room(port, forwarded):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: topiary-run\r\n"
               "X-Forwarded-For: %s\r\n\r\n" % (key, forwarded)).encode())
    reply = b""
    while b"\r\n\r\n" not in reply:
        got = s.recv(4096)
        if not got:
            raise SystemExit("the relay closed the handshake")
        reply += got
    if not reply.startswith(b"HTTP/1.1 101"):
        raise SystemExit("no upgrade: %r" % reply[:80])
    mask = os.urandom(4)
    payload = bytes([0x01, 0x01])  # create, version 1
    s.sendall(bytes([0x82, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
    rest = reply.split(b"\r\n\r\n", 1)[1]
    while len(rest) < 4:
        rest += s.recv(4096)
    if rest[2] != 0x81:
        raise SystemExit("no welcome: %r" % rest[:16])
    code = rest[5:5 + rest[4]].decode()
    s.close()
    return code

cases = [(trusting, "192.0.2.7", "192.0.2.7"),
         (trusting, "10.1.1.1, 192.0.2.8", "192.0.2.8"),
         (trusting, "not an address", "127.0.0.1"),
         (untrusting, "192.0.2.9", "127.0.0.1"),
         (proxy, "192.0.2.10", "127.0.0.1")]
failed = False
for port, forwarded, expected in cases:
    code = create_room(port, forwarded)
    seen = None
    for _ in range(400):
        logs = open(os.path.join(work, "relay0.log")).read() + open(os.path.join(work, "relay1.log")).read()
        m = re.search("room %s opened by (\\S+)" % code, logs)
        if m:
            seen = m.group(1)
            break
        time.sleep(0.05)
    if seen != expected:
        print("X-Forwarded-For %r to the %s: the room's opener is %s, not %s" %
              (forwarded, {trusting: "trusting relay", untrusting: "untrusting relay", proxy: "proxy"}[port], seen, expected))
        failed = True
sys.exit(1 if failed else 0)
EOF
say "passed"
