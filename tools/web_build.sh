#!/usr/bin/env bash
# Builds the browser version into build-web/site (a static site: copy the
# folder to any web server to publish the game). Needs Debian's emscripten.
#   tools/web_build.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-web}
# Debian's emscripten finds its JavaScript optimizer's modules only here
# when the node on the PATH is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$dir/host"
# The code page tables come from the host's glibc iconv.
table="$dir/host/cp932_table.inc"
if [ ! -f "$table" ] || [ tools/web/cp932_table.cpp -nt "$table" ]; then
  c++ -std=c++20 -O1 -o "$dir/host/cp932_table" tools/web/cp932_table.cpp
  "$dir/host/cp932_table" "$table.new"
  mv "$table.new" "$table"
fi
# The page's synthesizer from npm, at the version the lock file pins
# (installed again only when the lock file changed).
npm_dir="$dir/npm"
if [ ! -f "$npm_dir/node_modules/.package-lock.json" ] ||
   [ src/platform/web/package-lock.json -nt "$npm_dir/node_modules/.package-lock.json" ]; then
  mkdir -p "$npm_dir"
  cp src/platform/web/package.json src/platform/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if [ ! -f "$dir/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOPIARY_WERROR=$werror \
    -DTOPIARY_CP932_TABLE="$(realpath "$table")" >/dev/null
fi
cmake --build "$dir" -j "${TOPIARY_JOBS:-8}"
