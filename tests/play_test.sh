#!/usr/bin/env bash
# ./play in a fresh copy of the project, as a newcomer meets it: the first
# run says what it does (configuring, building with the build's progress,
# starting) before the game's own output; the next run, with nothing to
# build, says nothing and builds nothing; after a change it builds just
# that. The game is asked only for --version: no window.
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

play
[ "$(cat "$work/out")" = "topiary-run $version" ] || fail "the game said '$(cat "$work/out")'"
err=$(cat "$work/err")
[ "$(head -1 <<<"$err")" = "Configuring the build in build-game/" ] || fail "the first run did not start by configuring"
grep -qx "Building the game" <<<"$err" || fail "the first run did not say it builds"
grep -qE '^  \[ *[0-9]+%\] compiling src/machine/layer\.cpp$' <<<"$err" || fail "no progress line for a source file"
grep -qE '^  \[100%\] Linking CXX executable topiary-run$' <<<"$err" || fail "no progress line for the program"
[ "$(tail -1 <<<"$err")" = "Starting the game" ] || fail "the first run did not end by saying it starts the game"
! grep -qiE 'warning|error' <<<"$err" || fail "the build warned"

program=$work/tree/build-game/topiary-run
before=$(stat -c %Y.%s "$program")
play
[ "$(cat "$work/out")" = "topiary-run $version" ] || fail "the second run's game said '$(cat "$work/out")'"
[ ! -s "$work/err" ] || fail "the second run, with nothing to build, was not quiet"
[ "$(stat -c %Y.%s "$program")" = "$before" ] || fail "the second run rebuilt the program"

# A changed source: just that is built, without configuring again.
sleep 1  # a newer modification time than the program's, to the second
touch "$work/tree/src/main.cpp"
play
err=$(cat "$work/err")
[ "$(head -1 <<<"$err")" = "Building the game" ] || fail "after a change the run did not say it builds"
[ "$(grep -c 'compiling' <<<"$err")" -eq 1 ] && grep -q 'compiling src/main\.cpp$' <<<"$err" ||
  fail "after a change to main.cpp it compiled other files or none"
echo "./play shows its progress on a first build and is quiet with nothing to build"
