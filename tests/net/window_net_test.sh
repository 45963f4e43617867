#!/usr/bin/env bash
# topiary-run over a relay on loopback, in real windows under Xvfb: the host
# prints "room CODE" as one line and shows the code in its title, a watcher
# joins with it; a relay that cannot be reached and a code of the wrong form
# each end in one line before any window opens. Then the relay goes: each
# window says so in its title and in one line on stderr, and goes on
# answering: the watcher's closes on Ctrl+C, the host's on SIGINT.
#   window_net_test.sh PATH/TO/topiary-run PATH/TO/topiary-relay
set -euo pipefail
game=$1 relay=$2
work=$(mktemp -d)
relay_pid='' host_pid='' watcher_pid=''
kill_at_exit=(relay_pid host_pid watcher_pid) subject=game
. "$(dirname "$0")/../hosts/sdl/xvfb_lib.sh"
# In the sanitizer build: the only leaks at exit are in the system libraries
# SDL loads and unloads (dbus, X11, Mesa), reported without usable stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

"$relay" --listen 127.0.0.1:0 >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
until_ok 20 grep -q '^listening on ' "$work/relay.out" || fail "the relay did not start: $(cat "$work/relay.err")"
url="ws://127.0.0.1:$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")/"

start_xvfb 1024x768
# Refused before the window opens, each in one line.
status=0
SDL_AUDIODRIVER=dummy "$game" --host --relay ws://127.0.0.1:1/ >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "an unreachable relay: status $status, not 1"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q relay "$work/err" || fail "an unreachable relay is not one line about it: $(cat "$work/err")"
status=0
SDL_AUDIODRIVER=dummy "$game" --join 'O0O0-I1I1' --relay "$url" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "a code of the wrong form: status $status, not 2"
grep -q "is no room code" "$work/err" || fail "a code of the wrong form is not told as such"

# SIGINT as a terminal's Ctrl+C sends it (a job in the background would ignore it).
SDL_AUDIODRIVER=dummy env --default-signal=INT "$game" --host --relay "$url" >"$work/out" 2>"$work/err" &
host_pid=$!
until_ok 20 grep -q '^room ' "$work/out" || fail "the host printed no room line"
[ "$(wc -l <"$work/out")" = 1 ] || fail "the host's stdout is not the one room line: $(cat "$work/out")"
code=$(sed -n 's/^room \([34679ACDEFGHJKMNPQRTUVWXY]\{8\}\)$/\1/p' "$work/out")
[ -n "$code" ] || fail "not a room code: $(cat "$work/out")"
host_win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code\$" | head -1) || true
[ -n "$host_win" ] || fail "no window titled with the room's code"

SDL_AUDIODRIVER=dummy "$game" --watch "$(tr 'A-Z' 'a-z' <<<"$code")" --relay "$url" >"$work/watcher.out" 2>"$work/watcher.err" &
watcher_pid=$!
watcher_win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code \\(watching\\)\$" | head -1) || true
[ -n "$watcher_win" ] || fail "no watcher's window for room $code: $(cat "$work/watcher.err")"
kill -0 "$host_pid" || fail "the host ended"
kill -0 "$watcher_pid" || fail "the watcher ended: $(cat "$work/watcher.err")"

kill "$relay_pid"
wait "$relay_pid" 2>/dev/null || true
relay_pid=''
lost_host=$(timeout 30 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code - connection lost" | head -1) || true
[ -n "$lost_host" ] || fail "the host's title does not tell of the lost connection: $(cat "$work/err")"
lost_watcher=$(timeout 30 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code \\(watching\\) - connection lost" | head -1) || true
[ -n "$lost_watcher" ] || fail "the watcher's title does not tell of the lost connection: $(cat "$work/watcher.err")"
[ "$(grep -c 'lost the relay' "$work/watcher.err")" = 1 ] || fail "the watcher does not tell of it in one line: $(cat "$work/watcher.err")"
[ "$(grep -c 'lost the relay' "$work/err")" = 1 ] || fail "the host does not tell of it in one line: $(cat "$work/err")"
# The windows still answer while their links try to come back.
xdotool key --window "$watcher_win" ctrl+c
until_ok 20 eval '! kill -0 "$watcher_pid" 2>/dev/null' || fail "the watcher's window did not close on Ctrl+C while its link was lost"
status=0
wait "$watcher_pid" || status=$?
watcher_pid=''
[ "$status" = 0 ] || fail "the watcher ended with status $status: $(cat "$work/watcher.err")"
kill -INT "$host_pid"
until_ok 20 eval '! kill -0 "$host_pid" 2>/dev/null' || fail "the host's window did not close on SIGINT while its link was lost"
host_pid=''
echo "window over the relay: room $code printed and in both titles; a lost relay told in both, and both windows still close"
