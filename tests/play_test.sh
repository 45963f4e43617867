#!/usr/bin/env bash
# ./play in a fresh copy of the project, as a newcomer meets it: the first
# run says what it does (configuring, building with the build's progress,
# starting) before the game's own output, and a second one started beside it
# waits for that build instead of racing it; the next run, with nothing to
# build, says nothing and builds nothing; after a change it builds just
# that. From another folder the file names given are that folder's, for the
# game and for `./play replay`. The game is asked only for --version and
# for a journal it refuses: no window.
#   play_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- stderr:" >&2
  cat "$work/err" >&2 2>/dev/null || true
  exit 1
}
. "$root/tools/setup.sh"
# Installing is apt-get's to show; here everything is there already.
topiary_install_missing "${TOPIARY_GAME_PACKAGES[@]}" >/dev/null 2>&1 ||
  { echo "SKIPPED: the game's packages are missing and cannot be installed"; exit 77; }
bash "$root/tools/copy_tree.sh" "$work/tree"
version=$(sed -n 's/^project(topiary_run VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
play() { (cd "$work/tree" && ./play --version) >"$work/out" 2>"$work/err" || fail "./play failed"; }

# Two at once, with the whole build due: one builds, the other waits for it.
(cd "$work/tree" && ./play --version) >"$work/out2" 2>"$work/err2" &
other=$!
play
wait "$other" || { cat "$work/err2" >&2; fail "the ./play started beside the first failed"; }
[ "$(cat "$work/out2")" = "topiary-run $version" ] || fail "the second game said '$(cat "$work/out2")'"
if grep -q "^Waiting for another ./play's build" "$work/err"; then
  # This one waited: the other's is the first build's output.
  mv "$work/err" "$work/err.waited" && mv "$work/err2" "$work/err"
  mv "$work/err.waited" "$work/err2"
fi
[ "$(head -1 "$work/err2")" = "Waiting for another ./play's build in build-game/ to finish" ] ||
  fail "of two ./play at once neither waited for the other: $(cat "$work/err2")"
! grep -q compiling "$work/err2" || fail "the ./play that waited built again: $(cat "$work/err2")"
[ "$(cat "$work/out")" = "topiary-run $version" ] || fail "the game said '$(cat "$work/out")'"
err=$(cat "$work/err")
[ "$(head -1 <<<"$err")" = "Configuring the build in build-game/" ] || fail "the first run did not start by configuring"
grep -qx "Building the game" <<<"$err" || fail "the first run did not say it builds"
grep -qE '^  \[ *[0-9]+%\] compiling src/machine/layer\.cpp$' <<<"$err" || fail "no progress line for a source file"
grep -qE '^  \[ *[0-9]+%\] Linking CXX executable topiary-run$' <<<"$err" || fail "no progress line for the program"
grep -qE '^  \[ *[0-9]+%\] Linking CXX executable topiary-replay$' <<<"$err" || fail "topiary-replay was not built with the game"
[ "$(tail -1 <<<"$err")" = "Starting the game" ] || fail "the first run did not end by saying it starts the game"
! grep -qiE 'warning|error' <<<"$err" || fail "the build warned"

program=$work/tree/build-game/topiary-run
before=$(stat -c %Y.%s "$program")
replay=$work/tree/build-game/tools/topiary-replay
replay_before=$(stat -c %Y.%s "$replay")
play
[ "$(cat "$work/out")" = "topiary-run $version" ] || fail "the second run's game said '$(cat "$work/out")'"
[ ! -s "$work/err" ] || fail "the second run, with nothing to build, was not quiet"
[ "$(stat -c %Y.%s "$program")" = "$before" ] || fail "the second run rebuilt the program"

# From another folder: its file names, for the game and for the runner.
mkdir "$work/elsewhere"
: >"$work/elsewhere/here.journal"
status=0
(cd "$work/elsewhere" && "$work/tree/play" --play here.journal) >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -qF 'here.journal: at byte 0: the file is empty' "$work/err" ||
  fail "./play --play here.journal from another folder did not read that folder's file (status $status)"
(cd "$work/elsewhere" && "$work/tree/play" replay --until 2000 --final-state rel.json) >"$work/out" 2>"$work/err" ||
  fail "./play replay failed"
[ -s "$work/elsewhere/rel.json" ] || fail "./play replay did not write rel.json into the caller's folder"
[ ! -e "$work/tree/rel.json" ] || fail "./play replay wrote rel.json into the project's folder"
[ ! -s "$work/err" ] || fail "./play replay, with nothing to build, was not quiet"
[ "$(stat -c %Y.%s "$replay")" = "$replay_before" ] || fail "./play replay rebuilt topiary-replay"

# A changed source: just that is built, without configuring again.
sleep 1  # a newer modification time than the program's, to the second
touch "$work/tree/src/main.cpp"
play
err=$(cat "$work/err")
[ "$(head -1 <<<"$err")" = "Building the game" ] || fail "after a change the run did not say it builds"
[ "$(grep -c 'compiling' <<<"$err")" -eq 1 ] && grep -q 'compiling src/main\.cpp$' <<<"$err" ||
  fail "after a change to main.cpp it compiled other files or none"
echo "./play shows its progress on a first build and is quiet with nothing to build"
