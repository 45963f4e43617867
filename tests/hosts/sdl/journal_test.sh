#!/usr/bin/env bash
# A session played in the real window under Xvfb and recorded: the title,
# menu moves, a coin setting, a game with two shots, a right click that gives
# it up, End. Screenshots taken where the window stands still are compared
# pixel for pixel with the journal's headless replay at the same moments of
# the session, and so is the game's final state; then the journal is shown
# back in the window and ends with status 0.
# With JOURNAL_KEEP=DIR a failure keeps its screenshots and journals there.
# With "desktop" the session runs under a window manager, and the window is
# resized, minimised, restored and covered while the first shot rolls.
#   journal_test.sh PATH/TO/journal_probe PATH/TO/topiary-replay PATH/TO/topiary-run [desktop]
set -euo pipefail
probe=$1 replay=$2 run=$3 mode=${4:-plain}
work=$(mktemp -d)
game_pid='' cover_pid=''

kill_at_exit=(game_pid cover_pid) subject=game keep_dir=${JOURNAL_KEEP:-}

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 1280x900
[ "$mode" = desktop ] && start_wm
journal=$work/session.journal

ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" "$journal" >"$work/out" 2>"$work/err" &
game_pid=$!
find_window
. "$(dirname "$0")/garden_lib.sh"
until_ok 10 test -s "$journal" || fail "no journal header written"
# A failure says where the game was: the session so far, replayed to its end.
explain_failure() {
  [ -s "$journal" ] || return 0
  echo "--- the session so far, replayed: the game's text rows and state at its end"
  (cd "$work" && timeout 60 "$replay" --journal "$journal" --final-state so-far.json >/dev/null 2>so-far.err) ||
    { cat "$work/so-far.err"; return 0; }
  python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))
for r in s.get("text_rows", []):
    if r.strip(): print("  |" + r.rstrip())
print("  " + ", ".join("%s=%s" % (k, s.get(k)) for k in ("clock_ms", "FieldNo", "Side", "MoverActive", "ShotClock", "MoverX", "MoverY")))' \
    "$work/so-far.json"
}
# The wall-clock ms of the session's start, from the header: after the
# magic, the format version and the program text.
name_length=$(od -An -t u1 -j 10 -N 1 "$journal" | tr -d ' ')
wall0=$(od -An -t u8 -j $((11 + name_length)) -N 8 "$journal" | tr -d ' ')

same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# snap NAME: waits until three screenshots 0.3 s apart agree, keeps the
# middle one and asks the replay for its picture 0.1 s after the first: the
# game's screen stood still from before the first until the last less the
# window's lag, so that moment holds for a lag of up to half a second.
snap_now() {
  local t1
  t1=$(date +%s%3N)
  import -window "$win" "$work/a.png" 2>/dev/null || return 1
  sleep 0.3
  import -window "$win" "$work/b.png" 2>/dev/null || return 1
  sleep 0.3
  import -window "$win" "$work/c.png" 2>/dev/null || return 1
  same "$work/a.png" "$work/b.png" && same "$work/b.png" "$work/c.png" || return 1
  cp "$work/b.png" "$work/window-$1.png"
  echo "$((t1 + 100 - wall0)) shot replay-$1.png" >>"$work/shots.script"
}
snaps=()
snap() {
  until_ok 30 snap_now "$1" || fail "the window did not stand still for the snapshot $1"
  snaps+=("$1")
}

until_ok 90 menu_on 1 || fail "the menu did not appear"
snap menu
key Down menu_on 2
key Return choice 36 13 24 30 42 48
key Right choice 42 13 24 30 36 48
key Return menu_on 2
snap coins
key Up menu_on 1
key Return pixels "$win" 30,300=0,0,140 70,200=0,140,0

# One shot: the rover placed on a free spot and dragged until it rolls.
launch() {
  shot || return 1
  local spot
  spot=$(free_spot)
  [ -n "$spot" ] || return 1
  read -r x y <<<"$spot"
  xdotool mousemove --window "$win" "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
  local at
  until_ok 5 eval 'at=$(rover) && ! apart "$at" "$x $y"' || return 1
  tx=$((x < 310 ? x + 60 : x - 60)) ty=$((y < 216 ? y + 40 : y - 40))
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$win" "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 \
      mousemove --window "$win" "$tx" "$ty" sleep 0.1 mouseup 1
    local deadline=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$deadline" ]; do
      at=$(rover) || true
      apart "$at" "$x $y" && return 0
      sleep 0.05
    done
  done
  return 1
}
# The shot has run out once the rover stands still for a second.
still() {
  local a b
  a=$(rover) || return 1
  sleep 1
  b=$(rover) || return 1
  ! apart "$a" "$b"
}

launch || fail "the first shot did not roll"
if [ "$mode" = desktop ]; then
  xdotool windowsize "$win" 1000 700
  until_ok 10 eval '[ "$(client_size "$win")" = 1000x700 ]' || fail "the window did not grow"
  xdotool windowminimize --sync "$win"
  sleep 0.3
  xdotool windowactivate --sync "$win"
  cover_window 1280x900+0+0
  xdotool windowsize "$win" 640 432
  until_ok 10 eval '[ "$(client_size "$win")" = 640x432 ]' || fail "the window did not take its size back"
  xdotool windowactivate --sync "$win"
  xdotool windowmove --sync "$win" 0 0 || true
fi
until_ok 60 still || fail "the first shot did not end"
# The second side's shot (a key first, in case the first found the last coin).
xdotool key --window "$win" space
until_ok 60 launch || fail "the second shot did not roll"
until_ok 60 still || fail "the second shot did not end"
snap after-shots

# A right click while the next rover is being placed (a key ends a garden
# that happens to end meanwhile), as in the end-to-end test: until the menu
# comes back, giving each click a second to bring it.
give_up() {
  xdotool mousemove --window "$win" 20 200 sleep 0.05 mousedown 3 sleep 0.1 mouseup 3 key --window "$win" space
  until_ok 1 menu_on 1
}
until_ok 90 give_up || fail "the menu did not come back after a right click"
key Up menu_on 6
snap end
# The window may be gone before the key's release is sent.
xdotool key --window "$win" Return 2>/dev/null || true
until_ok 20 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the program did not end after End"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the recorded session exited with status $status"

# The journal stays small: at most 200 KB a minute.
size=$(stat -c %s "$journal")
length_ms=$(tail -1 "$work/shots.script" | cut -d' ' -f1)
echo "journal: $size bytes for $length_ms ms of the session, $((size * 60000 / length_ms)) bytes a minute"
[ $((size * 60000 / length_ms)) -le 204800 ] || fail "the journal takes more than 200 KB a minute"

# --- the journal replayed headless: the same pictures, the same end
(cd "$work" && "$replay" --journal "$journal" --script shots.script --final-shot final.png \
  --final-state final.json >replay.out 2>replay.err) || fail "the replay failed: $(cat "$work/replay.err")"
[ ! -s "$work/replay.err" ] || fail "the replay complained: $(cat "$work/replay.err")"
for name in "${snaps[@]}"; do
  same "$work/window-$name.png" "$work/replay-$name.png" ||
    fail "snapshot $name: $(compare -metric AE "$work/window-$name.png" "$work/replay-$name.png" null: 2>&1) pixels differ"
done
same "$work/window-end.png" "$work/final.png" || fail "the replay's final picture is not the window's last"
# The recorded session's own state at its end, less what only the replay
# keeps (its clock and sounds).
grep -vE '^ "(clock_ms|beeps|midi)"' "$work/final.json" | sed '$ s/,$//' >"$work/final-game.json"
cmp -s <(grep -v '^[{}]' "$work/final-game.json" | sed 's/,$//') <(grep -v '^[{}]' "$journal.state.json" | sed 's/,$//') ||
  fail "the replay's final state differs from the session's: $(diff <(grep -v '^[{}]' "$work/final-game.json" | sed 's/,$//') <(grep -v '^[{}]' "$journal.state.json" | sed 's/,$//') | head -5)"

# --- shown back in the window at the recorded pace, to its end
if [ "$mode" = plain ]; then
  start=$(date +%s%3N)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$run" --play "$journal" >"$work/out" 2>"$work/err" &
  game_pid=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
  [ -n "$win" ] || fail "the showing opened no window"
  # The viewer's keys are not the game's: the showing goes the recorded way.
  xdotool key --window "$win" Up Up Return 2>/dev/null || true
  shows_coins() {
    win=$(xdotool search --onlyvisible --name '^Topiary-Run$' 2>/dev/null | head -1) && [ -n "$win" ] && menu_on 2
  }
  until_ok 60 shows_coins || fail "the showing did not show the coin setting"
  until_ok $((length_ms / 1000 + 60)) eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the showing did not end"
  status=0
  wait "$game_pid" || status=$?
  game_pid=''
  [ "$status" -eq 0 ] || fail "the showing exited with status $status: $(cat "$work/err")"
  took=$(($(date +%s%3N) - start))
  [ "$took" -ge "$length_ms" ] || fail "the showing took $took ms, less than the session's $length_ms ms to its last snapshot"
fi
# --- a killed session: what it did a second and more before the kill is in
# its journal, which replays to there and says where it ended
if [ "$mode" = plain ]; then
  killed=$work/killed.journal
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" "$killed" >"$work/out" 2>"$work/err" &
  game_pid=$!
  find_menu() {
    win=$(xdotool search --onlyvisible --name '^Topiary-Run$' 2>/dev/null | head -1) && [ -n "$win" ] && menu_on 1
  }
  until_ok 90 find_menu || fail "the second session showed no menu"
  key Down menu_on 2
  key Down menu_on 3
  until_ok 30 snap_now killed || fail "the window did not stand still before the kill"
  sleep 1.2
  kill -KILL "$game_pid"
  wait "$game_pid" 2>/dev/null || true
  game_pid=''
  status=0
  (cd "$work" && "$replay" --journal "$killed" --final-shot killed.png >replay.out 2>replay.err) || status=$?
  [ "$status" -eq 0 ] || fail "the killed session's journal replayed with status $status: $(cat "$work/replay.err")"
  [ "$(wc -l <"$work/replay.err")" -eq 1 ] && grep -q 'the journal ends at byte ' "$work/replay.err" ||
    fail "the killed session's replay did not say where the journal ended: $(cat "$work/replay.err")"
  same "$work/window-killed.png" "$work/killed.png" ||
    fail "the killed session's replay does not end on the window's last picture"
fi
echo "journal window test passed ($mode)"
