#!/usr/bin/env bash
# A topiary-relay of another commit, for bench/measure_relay_rooms.sh to
# measure beside this build's (REFERENCE_RELAY): the relay's sources of that
# commit, compiled with -O2 as a release build is, into OUT.
#   bench/build_reference_relay.sh COMMIT OUT
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$1 out=$2
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
mkdir -p "$src/relay"
# Every source of the relay at that commit (a later one serves a site too).
files=$(git ls-tree --name-only "$commit" src/relay/ | sed -n "s#^src/relay/##p" | grep -E "\.(cpp|h)$")
for f in $files; do
  git show "$commit:src/relay/$f" >"$src/relay/$f"
done
libs=$(pkg-config --libs libwebsockets)
# A commit whose relay runs on libev needs it linked.
grep -q '<ev.h>' "$src/relay/server.cpp" && libs="$libs -lev"
# And one that draws codes by shard, zlib's CRC-32.
grep -q '<zlib.h>' "$src/relay/server.cpp" && libs="$libs -lz"
g++ -std=c++20 -O2 -ffp-contract=off -I"$src" $(for f in $files; do case $f in *.cpp) echo "$src/relay/$f" ;; esac; done) \
  $libs -o "$out"
echo "built $out from $commit"
