#!/usr/bin/env bash
# The relay over TLS (wss) with a self-signed certificate made here: two
# headless copies play a whole game through it when told to trust that
# certificate, and neither gets in without it, nor over plain ws.
#   tls_relay_test.sh PATH/TO/topiary-net PATH/TO/topiary-relay GAMES_DIR
set -euo pipefail
net=$1 relay=$2 games=$3
work=$(mktemp -d)
relay_pid='' host_pid='' other_pid=''
kill_at_exit=(relay_pid host_pid other_pid) show_at_failure=('*.err')
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.err" || fail "openssl made no certificate"

# --cert without --key, and a certificate that is not there: one line each, status 2.
status=0
"$relay" --listen 127.0.0.1:0 --cert "$work/cert.pem" >"$work/out" 2>"$work/bad.err" || status=$?
[ "$status" = 2 ] && grep -q -- '--cert and --key go together' "$work/bad.err" || fail "--cert alone: status $status"
status=0
"$relay" --listen 127.0.0.1:0 --cert "$work/none.pem" --key "$work/key.pem" >"$work/out" 2>"$work/bad.err" || status=$?
[ "$status" = 2 ] || fail "a missing certificate: status $status"

"$relay" --listen 127.0.0.1:0 --cert "$work/cert.pem" --key "$work/key.pem" >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
until_ok 20 grep -q '^listening on ' "$work/relay.out" || fail "the relay did not start"
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")

# Not trusted (the system's CAs know nothing of it), and plain ws to a TLS
# port: refused, in one line.
for url in "wss://127.0.0.1:$port/" "ws://127.0.0.1:$port/"; do
  status=0
  TOPIARY_RELAY_CA='' timeout 60 "$net" --relay "$url" --host --script "$games/net_host.script" --patience 10 \
    >"$work/refused.out" 2>"$work/refused.err" || status=$?
  [ "$status" = 1 ] || fail "$url without the certificate trusted: status $status"
  [ "$(wc -l <"$work/refused.err")" = 1 ] || fail "$url: not one line"
  ! grep -q '^room ' "$work/refused.out" || fail "$url: a room was given"
done

# Trusted, but made out to another name: refused too.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other -addext subjectAltName=DNS:other.example \
  -keyout "$work/other-key.pem" -out "$work/other.pem" 2>>"$work/openssl.err" || fail "openssl made no second certificate"
"$relay" --listen 127.0.0.1:0 --cert "$work/other.pem" --key "$work/other-key.pem" >"$work/other.out" 2>"$work/other-relay.err" &
other_pid=$!
until_ok 20 grep -q '^listening on ' "$work/other.out" || fail "the second relay did not start"
other_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/other.out")
status=0
timeout 60 "$net" --relay "wss://127.0.0.1:$other_port/" --relay-ca "$work/other.pem" --host --patience 10 \
  >"$work/refused.out" 2>"$work/refused.err" || status=$?
kill "$other_pid"
[ "$status" = 1 ] && grep -q 'cannot be trusted for that name' "$work/refused.err" || fail "a certificate for another name: status $status"

url="wss://127.0.0.1:$port/"
"$net" --relay "$url" --relay-ca "$work/cert.pem" --host --script "$games/net_host.script" --journal "$work/host.tj" \
  --final-state "$work/host.json" --patience 60 >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
until_ok 30 grep -q '^room ' "$work/host.out" || fail "the host got no room over wss"
code=$(sed -n 's/^room //p' "$work/host.out")
TOPIARY_RELAY_CA="$work/cert.pem" timeout 120 "$net" --relay "$url" --join "$code" --turns "$games/net_guest.turns" \
  --journal "$work/guest.tj" --final-state "$work/guest.json" --patience 60 >"$work/guest.out" 2>"$work/guest.err" ||
  fail "the guest over wss: status $?"
wait "$host_pid" || fail "the host over wss: status $?"
host_pid=''
cmp -s "$work/host.tj" "$work/guest.tj" || fail "the guest's journal is not the host's"
cmp -s "$work/host.json" "$work/guest.json" || fail "the guest's game did not end as the host's"
grep -q '"SideScore": \[0.0,2.0,1.0\]' "$work/host.json" || fail "the guest's turn did not reach the host"
echo "wss: a whole game through a relay with a self-signed certificate; refused without it"
