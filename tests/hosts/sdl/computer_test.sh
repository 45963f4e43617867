#!/usr/bin/env bash
# The computer (hard) against itself in the real window under Xvfb, recorded: one
# coin a garden, Start, and nothing more from the keyboard; the computer
# places, drags (its pointer seen moving at a hand's pace) and answers the
# prompts until the menu is back. Then End; the journal's headless replay,
# which has no computer in it, ends with the window's last picture and the
# session's own state.
#   computer_test.sh PATH/TO/computer_probe PATH/TO/topiary-replay
set -euo pipefail
probe=$1 replay=$2
here=$(dirname "$0")
work=$(mktemp -d)
game_pid='' capture_pid=''
kill_at_exit=(game_pid capture_pid) subject=game keep_dir=${JOURNAL_KEEP:-}

. "$here/xvfb_lib.sh"
start_xvfb 1280x900
journal=$work/session.journal
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$probe" "$journal" AB hard >"$work/out" 2>"$work/err" &
game_pid=$!
find_window
. "$here/garden_lib.sh"
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

until_ok 90 menu_on 1 || fail "the menu did not appear"
key Down menu_on 2
key Return choice 36 13 24 30 42 48
key Left choice 30 13 24 36 42 48
key Left choice 24 13 30 36 42 48
key Return menu_on 2
key Up menu_on 1
xdotool key --window "$win" Return

# The pointer while the computer acts: screenshots in a quick run until the
# menu is back (the whole game plays itself; the prompts answer themselves
# a few seconds after they show), then where the arrow is in each. A hand's
# pace: seen in two screenshots in a row at places a short way apart, not
# only where it ends up, again and again over the game.
mkdir "$work/cap"
(
  n=0
  while [ "$n" -lt 150 ] && [ ! -e "$work/stop" ]; do
    import -window "$win" "$work/cap/$(printf %04d "$n").png" 2>/dev/null && n=$((n + 1))
  done
) &
capture_pid=$!
until_ok 330 menu_on 1 || fail "the game did not come back to the menu on its own"
touch "$work/stop"
wait "$capture_pid" || true
capture_pid=''
seen=0 moves=0 last=''
for shot in "$work"/cap/*.png; do
  at=$(python3 "$here/arrow_at.py" "$shot")
  if [ -n "$at" ]; then
    seen=$((seen + 1))
    if [ -n "$last" ] && [ "$at" != "$last" ]; then
      read -r x0 y0 <<<"$last"
      read -r x1 y1 <<<"$at"
      [ $(((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0))) -le 22500 ] && moves=$((moves + 1))
    fi
  fi
  last=$at
done
echo "the computer's pointer: seen in $seen of $(ls "$work/cap" | wc -l) screenshots, $moves short moves"
[ "$moves" -ge 3 ] || fail "the computer's pointer was not seen moving at a hand's pace ($seen sightings, $moves moves)"

key Up menu_on 6
until_ok 10 eval 'import -window "$win" "$work/end.png" 2>/dev/null && sleep 0.3 && import -window "$win" "$work/end2.png" 2>/dev/null && same "$work/end.png" "$work/end2.png"' ||
  fail "the menu did not stand still"
xdotool key --window "$win" Return 2>/dev/null || true
until_ok 20 eval '! kill -0 "$game_pid" 2>/dev/null' || fail "the program did not end after End"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the session exited with status $status"

(cd "$work" && "$replay" --journal "$journal" --final-shot final.png --final-state final.json >replay.out 2>replay.err) ||
  fail "the replay failed: $(cat "$work/replay.err")"
[ ! -s "$work/replay.err" ] || fail "the replay complained: $(cat "$work/replay.err")"
convert "$work/end.png" -crop 640x432+0+0 +repage "$work/end-client.png"
same "$work/end-client.png" "$work/final.png" ||
  fail "the replay's last picture is not the window's: $(compare -metric AE "$work/end-client.png" "$work/final.png" null: 2>&1) pixels differ"
grep -vE '^ "(clock_ms|beeps|midi)"' "$work/final.json" | sed '$ s/,$//' >"$work/final-game.json"
cmp -s <(grep -v '^[{}]' "$work/final-game.json" | sed 's/,$//') <(grep -v '^[{}]' "$journal.state.json" | sed 's/,$//') ||
  fail "the replay's final state differs from the session's: $(diff <(grep -v '^[{}]' "$work/final-game.json" | sed 's/,$//') <(grep -v '^[{}]' "$journal.state.json" | sed 's/,$//') | head -5)"
# And the game it replays is a whole one: three gardens, every coin found.
python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))
assert s["FieldNo"] == 3 and s["SideScore"][1] + s["SideScore"][2] == 3, (s["FieldNo"], s["SideScore"])' "$work/final.json" ||
  fail "the replayed game is not a whole one"
echo "the computer played a whole game in the window; its journal replays to the same picture and state"
