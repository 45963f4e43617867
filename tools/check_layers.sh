#!/usr/bin/env bash
# Fails when a file under src/ includes a header from its own rank or above
# (other than its own folder), when game code includes a concrete backend,
# or when anything but the SDL backend and the sound library includes SDL, or
# anything but the sound library the sound libraries (FluidSynth, ALSA). The
# order, lowest first:
#   platform <- state <- palette, music, garden <- screens <- shell
#   <- hosts (the network's) <- main.cpp, inspect <- web (the browser build's entry point)
# The backends (every folder under platform/: headless, sdl, sound, web,
# journal) stand
# beside that order: they implement the interfaces in platform/*.h and see
# nothing else of the game, and only the entry points (main.cpp) and inspect/
# may include them. tools/, bench/ and tests/ are not checked: they may
# include anything.
#   check_layers.sh [SRC_DIR]   (src/ of this checkout by default)
set -uo pipefail
cd "${1:-$(dirname "$0")/../src}" || exit 2

rank() {
  case "$1" in
    platform) echo 0 ;;
    platform/*) echo 1 ;;  # a backend
    relay) echo 0 ;;       # the relay's protocol and server: nothing of the game
    hosts/*) echo 6 ;;     # a host: runs the program on a backend of its own (the network's)
    state) echo 2 ;;
    palette | music | garden) echo 3 ;;
    screens) echo 4 ;;
    shell) echo 5 ;;
    . | inspect) echo 7 ;;  # main.cpp
    web) echo 8 ;;  # the browser build's entry point, with the state dump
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
    if [ "$theirs" -eq 1 ]; then
      # A backend may use another (the window its sound); game code may not.
      case "$here" in
        . | inspect | web | platform/* | hosts/*) ;;
        *)
          echo "src/${file#./}:$line: includes the backend \"$header\"; only main.cpp, web/ and inspect/ may" >&2
          bad=1
          ;;
      esac
    elif [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$mine" ]; then
      echo "src/${file#./}:$line: includes \"$header\" from a layer not below $here" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  if [ "$here" != platform/sdl ] && [ "$here" != platform/sound ] &&
    grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' "$file"; then
    echo "src/${file#./}: includes SDL outside the SDL backend and the sound library" >&2
    bad=1
  fi
  if [ "$here" != platform/sound ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](fluidsynth|alsa/|glib)' "$file"; then
    echo "src/${file#./}: includes FluidSynth, ALSA or GLib outside the sound library" >&2
    bad=1
  fi
  # The network stays in the relay and the network host.
  if [ "$here" != relay ] && [ "$here" != hosts/net ] &&
    grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](libwebsockets|sys/socket|netinet/)' "$file"; then
    echo "src/${file#./}: includes the network outside the relay and the network host" >&2
    bad=1
  fi
  # The sound library's headers keep SDL to its one file.
  if [ "$here" = platform/sound ] && [ "${file##*.}" = h ] &&
    grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' "$file"; then
    echo "src/${file#./}: a header of the sound library includes SDL" >&2
    bad=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | sort)

[ "$bad" -eq 0 ] && echo "layers: every include points downwards"
exit "$bad"
