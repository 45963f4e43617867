#!/usr/bin/env bash
# Builds the browser version into build-web/site (a static site: copy the
# folder to any web server to publish the game). Needs Debian's emscripten.
#   tools/web_build.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/setup.sh
dir=${1:-build-web}
# Debian's emscripten finds its JavaScript optimizer's modules only here
# when the node on the PATH is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$dir/host"
# The code page tables come from the host's glibc iconv.
table="$dir/host/cp932_table.inc"
topiary_step 'making the code page table'
if [ ! -f "$table" ] || [ tools/web/cp932_table.cpp -nt "$table" ]; then
  c++ -std=c++20 -O1 -o "$dir/host/cp932_table" tools/web/cp932_table.cpp
  "$dir/host/cp932_table" "$table.new"
  mv "$table.new" "$table"
fi
# The page's synthesizer from npm, at the version the lock file pins
# (installed again only when the lock file changed).
npm_dir="$dir/npm"
topiary_step "installing the synthesizer's npm packages"
if [ ! -f "$npm_dir/node_modules/.package-lock.json" ] ||
   [ src/hosts/web/package-lock.json -nt "$npm_dir/node_modules/.package-lock.json" ]; then
  mkdir -p "$npm_dir"
  cp src/hosts/web/package.json src/hosts/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
# The browser plays the bounce notes' one preset (0:0) of the General MIDI
# SoundFont: the page downloads only its instruments and samples (about 3 %
# of the file).
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ ! -f "$soundfont" ]; then
  topiary_failed "$soundfont is missing (Debian package timgm6mb-soundfont)"
  exit 1
fi
subset="$dir/host/topiary.sf2"
topiary_step 'cutting the SoundFont'
cutter="$dir/host/sf2_subset"
if [ ! -f "$cutter" ] || [ tools/web/sf2_subset.cpp -nt "$cutter" ] || [ tools/web/sf2_subset.h -nt "$cutter" ] ||
  [ tools/web/sf2_subset_main.cpp -nt "$cutter" ]; then
  c++ -std=c++20 -O1 -o "$cutter" tools/web/sf2_subset.cpp tools/web/sf2_subset_main.cpp
  rm -f "$subset"
fi
if [ ! -f "$subset" ] || [ "$soundfont" -nt "$subset" ]; then
  "$cutter" "$soundfont" "$subset" 0:0
fi
werror=OFF
[ -n "${CI:-}" ] && werror=ON
topiary_step "configuring the browser build in $dir/"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOPIARY_WERROR=$werror \
    -DTOPIARY_CP932_TABLE="$(realpath "$table")" -DTOPIARY_WEB_SOUNDFONT="$(realpath "$subset")" >/dev/null
fi
# A build folder configured before the SoundFont was cut down learns of it.
if ! grep -qxF "TOPIARY_WEB_SOUNDFONT:FILEPATH=$(realpath "$subset")" "$dir/CMakeCache.txt"; then
  emcmake cmake -S . -B "$dir" -DTOPIARY_WEB_SOUNDFONT="$(realpath "$subset")" >/dev/null
fi
topiary_step "building the browser version in $dir/"
cmake --build "$dir" -j "${TOPIARY_JOBS:-8}"
