#!/usr/bin/env bash
# Fails when a file under src/ includes a header from its own rank or above
# (other than its own folder), or when anything but the SDL backend includes
# SDL or the sound libraries (FluidSynth, ALSA). The order, lowest first:
#   platform <- platform/headless, platform/sdl, platform/journal <- state
#   <- palette, music, garden <- screens <- shell <- main.cpp, inspect
# inspect (PNG and JSON snapshots) serves tools and tests only.
set -uo pipefail
cd "$(dirname "$0")/../src" || exit 2

rank() {
  case "$1" in
    platform) echo 0 ;;
    platform/headless | platform/sdl | platform/journal) echo 1 ;;
    state) echo 2 ;;
    palette | music | garden) echo 3 ;;
    screens) echo 4 ;;
    shell) echo 5 ;;
    . | inspect) echo 6 ;;  # main.cpp
    *) echo -1 ;;
  esac
}

# The folder a header lives in: platform/sdl/x.h -> platform/sdl.
folder_of() {
  local dir=${1%/*}
  [ "$dir" = "$1" ] && dir=.
  echo "$dir"
}

bad=0
while IFS= read -r file; do
  here=$(folder_of "${file#./}")
  mine=$(rank "$here")
  if [ "$mine" -lt 0 ]; then
    echo "$file: folder $here has no place in the layer order" >&2
    bad=1
    continue
  fi
  while IFS=: read -r line header; do
    there=$(folder_of "$header")
    [ "$there" = "$here" ] && continue
    theirs=$(rank "$there")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$mine" ]; then
      echo "src/${file#./}:$line: includes \"$header\" from a layer not below $here" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  if [ "$here" != platform/sdl ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|fluidsynth|alsa/)' "$file"; then
    echo "src/${file#./}: includes SDL, FluidSynth or ALSA outside the SDL backend" >&2
    bad=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | sort)

[ "$bad" -eq 0 ] && echo "layers: every include points downwards"
exit "$bad"
