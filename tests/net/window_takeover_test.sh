#!/usr/bin/env bash
# A host gone for good, in real windows under Xvfb: a host's and a guest's
# topiary-run over a relay on loopback, a headless watcher beside them. The
# host starts a game and places its rover, then is killed. The guest's
# window says so in one line and in its title, takes the game over and goes
# on with its own pointer and keys: it launches the rover the host placed,
# gives the game up and ends the program. The watcher follows through the
# switch and ends with the new host's game, and the room's one journal
# replays alone to the same end.
#   window_takeover_test.sh PATH/TO/topiary-run PATH/TO/topiary-relay PATH/TO/topiary-net PATH/TO/topiary-replay
set -euo pipefail
game=$1 relay=$2 net=$3 replay=$4
work=$(mktemp -d)
relay_pid='' host_pid='' guest_pid='' watcher_pid=''
kill_at_exit=(relay_pid host_pid guest_pid watcher_pid) subject=guest
. "$(dirname "$0")/../hosts/sdl/xvfb_lib.sh"
explain_failure() {
  echo "--- host errors:"
  cat "$work/host.err" 2>/dev/null || true
  echo "--- watcher errors:"
  cat "$work/watcher.err" 2>/dev/null || true
  echo "--- relay:"
  cat "$work/relay.err" 2>/dev/null || true
}
# In the sanitizer build: the only leaks at exit are in the system libraries
# SDL loads and unloads (dbus, X11, Mesa), reported without usable stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

"$relay" --listen 127.0.0.1:0 --takeover-seconds 1 >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
until_ok 20 grep -q '^listening on ' "$work/relay.out" || fail "the relay did not start: $(cat "$work/relay.err")"
url="ws://127.0.0.1:$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")/"

# Room for both windows side by side: a screenshot shows only what is on the screen.
start_xvfb 1400x500
. "$(dirname "$0")/../hosts/sdl/garden_lib.sh"

"$game" --host --relay "$url" --record "$work/host.tj" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
until_ok 20 grep -q '^room ' "$work/host.out" || fail "the host printed no room line: $(cat "$work/host.err")"
code=$(sed -n 's/^room \([34679ACDEFGHJKMNPQRTUVWXY]\{8\}\)$/\1/p' "$work/host.out")
[ -n "$code" ] || fail "not a room code: $(cat "$work/host.out")"
host_win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code\$" | head -1) || true
[ -n "$host_win" ] || fail "no host's window titled with the room's code"
xdotool windowmove "$host_win" 0 0 || true

"$game" --join "$code" --take-over 1 --relay "$url" --record "$work/guest.tj" >"$work/out" 2>"$work/err" &
guest_pid=$!
guest_win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code \\(guest\\)\$" | head -1) || true
[ -n "$guest_win" ] || fail "no guest's window for room $code"
xdotool windowmove "$guest_win" 720 0 || true
"$net" --relay "$url" --watch "$code" --journal "$work/watcher.tj" --final-shot "$work/watcher.png" \
  --final-state "$work/watcher.json" --patience 120 >"$work/watcher.out" 2>"$work/watcher.err" &
watcher_pid=$!

# The host starts a game; the guest's window shows its garden.
win=$host_win
until_ok 90 menu_on 1 || fail "the host's menu did not appear"
garden=(30,300=0,0,140 70,200=0,140,0 548,200=0,140,0 300,8=0,140,0)
key Return pixels "$win" "${garden[@]}"
win=$guest_win
until_ok 60 pixels "$win" "${garden[@]}" || fail "the guest's window does not show the host's garden"

# The host places side A's rover, and the guest's window shows it there.
win=$host_win
shot
spot=$(free_spot)
[ -n "$spot" ] || fail "no free place in the garden for the rover"
read -r x y <<<"$spot"
xdotool mousemove --window "$host_win" "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
win=$guest_win
placed() { local at; at=$(rover) && ! apart "$at" "$x $y"; }
until_ok 30 placed || fail "the guest's window does not show the rover the host placed at $x, $y (saw: $(rover))"

# The host is gone for good: killed, no goodbye.
kill -KILL "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=''
took=$(timeout 60 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code \\(guest\\) - took the game over" | head -1) || true
[ -n "$took" ] || fail "the guest's title does not tell that it took the game over"
[ "$(grep -c "took the game over" "$work/err")" = 1 ] || fail "the guest does not tell of it in one line"
grep -q "host is back" "$work/err" && fail "the guest took its own seat for the host coming back"
grep -q 'the guest took over the host' "$work/relay.err" || fail "the relay did not move the host's seat to the guest"

# The game goes on at the guest's window: its pointer launches side A's
# rover (a drag within the second after placing is not read: drag until it moves).
until_ok 30 drag_until_moving "$x" "$y" || fail "the rover did not move after a drag in the guest's window"
# Side B's shot is the window's too: a right click while its rover is
# being placed gives the game up (a key ends a garden that ended meanwhile).
give_up() {
  xdotool mousemove --window "$win" 20 200 sleep 0.05 mousedown 3 sleep 0.1 mouseup 3 key --window "$win" space
  until_ok 1 menu_on 1
}
until_ok 90 give_up || fail "the menu did not come back after a right click in the guest's window"
# The menus are the window's keys now: End ends the program.
key Up menu_on 6
xdotool key --window "$win" Return
until_ok 30 eval '! kill -0 "$guest_pid" 2>/dev/null' || fail "the guest's program did not end after End"
status=0
wait "$guest_pid" || status=$?
guest_pid=''
[ "$status" = 0 ] || fail "the guest ended with status $status"

until_ok 60 eval '! kill -0 "$watcher_pid" 2>/dev/null' || fail "the watcher did not end with the game"
status=0
wait "$watcher_pid" || status=$?
watcher_pid=''
[ "$status" = 0 ] || fail "the watcher ended with status $status: $(cat "$work/watcher.err")"
cmp -s "$work/watcher.tj" "$work/guest.tj" || fail "the watcher's journal is not the new host's"
[ "$(stat -c %s "$work/guest.tj")" -gt "$(stat -c %s "$work/host.tj")" ] ||
  fail "the journal did not go on past where the old host stopped"

# The room's journal alone: the watcher's picture and game at the end.
"$replay" --journal "$work/guest.tj" --final-shot "$work/replay.png" --final-state "$work/replay.json" \
  >"$work/replay.out" 2>"$work/replay.err" || fail "the room's journal does not replay alone: $(cat "$work/replay.err")"
cmp -s "$work/replay.png" "$work/watcher.png" || fail "the watcher's last picture is not the journal's"
python3 - "$work/replay.json" "$work/watcher.json" <<'EOF' || fail "the watcher's game did not end as the journal's"
import json, sys
replayed, watched = (json.load(open(p)) for p in sys.argv[1:])
for key in ("beeps", "clock_ms", "midi"):  # the replay's own, beside the game
    replayed.pop(key, None)
sys.exit(0 if replayed == watched else 1)
EOF
echo "window takeover: the guest's window took room $code over, played on and ended; the watcher and the journal alone end the same"
