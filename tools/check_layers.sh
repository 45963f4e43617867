#!/usr/bin/env bash
# Holds the includes under src/ to the rooms of src/layers.txt: a file
# includes headers of its own folder and of the rooms its room uses, and of
# theirs in turn; nothing above, nothing beside. So the game (state up to
# shell) sees only the machine, sound only the machine, a host the machine
# and sound but never the game nor another host. On top of that, the
# libraries a room wraps stay in it: SDL only in the SDL host and in one file
# of sound (the audio device), FluidSynth, ALSA and GLib only in sound, the
# browser's runtime only in the browser's host and its program. tools/,
# bench/ and tests/ are not checked: they may include anything.
#   check_layers.sh [SRC_DIR]   (src/ of this checkout by default)
set -uo pipefail
cd "${1:-$(dirname "$0")/../src}" || exit 2
if [ ! -f layers.txt ]; then
  echo "no layers.txt in $(pwd)" >&2
  exit 2
fi

declare -A uses
while read -r what second built_for rest; do
  case "$what" in '' | '#'* | *.cpp) continue ;; esac
  [ "$rest" = - ] && rest=
  uses[$what]=$rest
done <layers.txt

# Every room a room may include: its own, and what it uses, at any depth.
declare -A reach
reach_of() {
  local room=$1 seen=" $1 " todo=${uses[$1]} next r
  while [ -n "$todo" ]; do
    next=
    for r in $todo; do
      case "$seen" in *" $r "*) continue ;; esac
      seen="$seen$r "
      next="$next ${uses[$r]:-}"
    done
    todo=$next
  done
  echo "$seen"
}
for room in "${!uses[@]}"; do reach[$room]=$(reach_of "$room"); done

# The folder a header lives in: hosts/sdl/x.h -> hosts/sdl.
folder_of() {
  local dir=${1%/*}
  [ "$dir" = "$1" ] && dir=.
  echo "$dir"
}

includes() {  # FILE PATTERN: is there an #include <...> or "..." matching PATTERN?
  grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$1"
}

bad=0
while IFS= read -r file; do
  file=${file#./}
  here=$(folder_of "$file")
  if [ -z "${uses[$here]+set}" ]; then
    echo "src/$file: folder $here is no room of layers.txt" >&2
    bad=1
    continue
  fi
  while IFS=: read -r line header; do
    there=$(folder_of "$header")
    case "${reach[$here]}" in *" $there "*) continue ;; esac
    case "$there" in
      hosts/*) what="the host \"$header\"" ;;
      *) what="\"$header\"" ;;
    esac
    if [ -z "${uses[$there]+set}" ]; then
      echo "src/$file:$line: includes $what from $there, which is no room of layers.txt" >&2
    else
      echo "src/$file:$line: includes $what from $there, which $here does not use" >&2
    fi
    bad=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  if [ "$here" != hosts/sdl ] && [ "$file" != sound/sdl_audio.cpp ] && includes "$file" 'SDL'; then
    echo "src/$file: includes SDL outside the SDL host and the sound library's audio device" >&2
    bad=1
  fi
  if [ "$here" != sound ] && includes "$file" 'fluidsynth|alsa/|glib'; then
    echo "src/$file: includes FluidSynth, ALSA or GLib outside the sound library" >&2
    bad=1
  fi
  if [ "$here" != relay ] && [ "$here" != net ] && includes "$file" 'libwebsockets|sys/socket|netinet/'; then
    echo "src/$file: includes the network outside the relay and the game over it" >&2
    bad=1
  fi
  if [ "$here" != hosts/web ] && [ "$here" != web ] && [ "$file" != net/relay_link_web.cpp ] && includes "$file" 'emscripten'; then
    echo "src/$file: includes emscripten outside the browser's host and program, and the browser's link to the relay" >&2
    bad=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | sort)

[ "$bad" -eq 0 ] && echo "layers: every include keeps to the rooms of layers.txt"
exit "$bad"
