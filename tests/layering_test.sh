#!/usr/bin/env bash
# The layering check on this tree, then on copies of it with one include
# planted where it does not belong: each copy must be refused, naming the
# file and the header.
set -uo pipefail
src=$1
check=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0

if ! bash "$check" "$src" >"$work/out" 2>&1; then
  echo "FAIL: the tree itself is refused:" >&2
  cat "$work/out" >&2
  bad=1
fi

# file|planted include|what the refusal must say. Each direction: the game
# including a host, a host another host or the game, sound a host, the
# machine anything above it or a host's library, and the game climbing.
cases=(
  'shell/play.cpp|"hosts/sdl/backend.h"|shell/play.cpp:.*the host "hosts/sdl/backend.h" from hosts/sdl, which shell does not use'
  'screens/title.cpp|"hosts/headless/headless.h"|screens/title.cpp:.*the host "hosts/headless/headless.h"'
  'state/tables.cpp|"hosts/headless/sound_capture.h"|state/tables.cpp:.*the host "hosts/headless/sound_capture.h"'
  'hosts/sdl/view.cpp|"hosts/headless/headless.h"|hosts/sdl/view.cpp:.*the host "hosts/headless/headless.h" from hosts/headless, which hosts/sdl does not use'
  'hosts/web/frame.cpp|"hosts/sdl/view.h"|hosts/web/frame.cpp:.*the host "hosts/sdl/view.h"'
  'hosts/headless/headless.cpp|"state/state.h"|hosts/headless/headless.cpp:.*"state/state.h" from state, which hosts/headless does not use'
  'hosts/journal/player.cpp|"shell/program.h"|hosts/journal/player.cpp:.*"shell/program.h"'
  'sound/mixer.cpp|"hosts/sdl/backend.h"|sound/mixer.cpp:.*the host "hosts/sdl/backend.h" from hosts/sdl, which sound does not use'
  'machine/layer.cpp|"state/state.h"|machine/layer.cpp:.*"state/state.h" from state, which machine does not use'
  'machine/layer.cpp|"sound/mixer.h"|machine/layer.cpp:.*"sound/mixer.h" from sound, which machine does not use'
  'machine/screen.cpp|<SDL.h>|machine/screen.cpp: includes SDL outside the SDL host'
  'sound/mixer.cpp|<SDL.h>|sound/mixer.cpp: includes SDL outside the SDL host'
  'machine/screen.cpp|<emscripten.h>|machine/screen.cpp: includes emscripten outside'
  'hosts/sdl/window.cpp|<fluidsynth.h>|hosts/sdl/window.cpp: includes FluidSynth, ALSA or GLib outside the sound library'
  'state/tables.cpp|"shell/menu.h"|state/tables.cpp:.*"shell/menu.h" from shell, which state does not use'
  'garden/trees.cpp|"screens/title.h"|garden/trees.cpp:.*"screens/title.h" from screens, which garden does not use'
  'garden/trees.cpp|"music/notes.h"|garden/trees.cpp:.*"music/notes.h" from music, which garden does not use'
  'shell/play.cpp|"inspect/snapshot.h"|shell/play.cpp:.*"inspect/snapshot.h" from inspect, which shell does not use'
  'shell/play.cpp|"attic/layer.h"|shell/play.cpp:.*"attic/layer.h" from attic, which is no room of layers.txt'
  'shell/play.cpp|"computer/planner.h"|shell/play.cpp:.*"computer/planner.h" from computer, which shell does not use'
  'computer/player.cpp|"inspect/snapshot.h"|computer/player.cpp:.*"inspect/snapshot.h" from inspect, which computer does not use'
  'computer/player.cpp|"hosts/sdl/backend.h"|computer/player.cpp:.*the host "hosts/sdl/backend.h" from hosts/sdl, which computer does not use'
  'relay/protocol.cpp|"state/state.h"|relay/protocol.cpp:.*"state/state.h" from state, which relay does not use'
  'shell/play.cpp|"net/relay_link.h"|shell/play.cpp:.*"net/relay_link.h" from net, which shell does not use'
  'state/tables.cpp|<libwebsockets.h>|state/tables.cpp: includes the network outside'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file header pattern <<<"$c"
  rm -rf "$work/src"
  cp -r "$src" "$work/src"
  if [ ! -f "$work/src/$file" ]; then
    echo "FAIL: no $file to plant an include in" >&2
    bad=1
    continue
  fi
  printf '#include %s\n' "$header" >>"$work/src/$file"
  if bash "$check" "$work/src" >"$work/out" 2>&1; then
    echo "FAIL: $header planted in $file passes the check" >&2
    bad=1
  elif ! grep -qE -- "$pattern" "$work/out"; then
    echo "FAIL: $header planted in $file: the refusal does not say '$pattern':" >&2
    cat "$work/out" >&2
    bad=1
  fi
done

# What the list lets a room use is let through: the programs their hosts,
# sound and the journal, the snapshots the headless host.
rm -rf "$work/src"
cp -r "$src" "$work/src"
printf '#include "hosts/journal/recorder.h"\n#include "sound/mixer.h"\n' >>"$work/src/main.cpp"
printf '#include "hosts/headless/script.h"\n#include "machine/trig.h"\n' >>"$work/src/inspect/snapshot.cpp"
printf '#include "hosts/web/frame.h"\n#include "inspect/state_dump.h"\n' >>"$work/src/web/main.cpp"
if ! bash "$check" "$work/src" >"$work/out" 2>&1; then
  echo "FAIL: an include that layers.txt allows is refused:" >&2
  cat "$work/out" >&2
  bad=1
fi

# A folder that is no room of the list is refused.
rm -rf "$work/src"
cp -r "$src" "$work/src"
mkdir -p "$work/src/attic"
printf '#include "machine/layer.h"\n' >"$work/src/attic/old.cpp"
if bash "$check" "$work/src" >"$work/out" 2>&1; then
  echo "FAIL: a folder missing from layers.txt passes the check" >&2
  bad=1
elif ! grep -q 'src/attic/old.cpp: folder attic is no room of layers.txt' "$work/out"; then
  echo "FAIL: a folder missing from layers.txt: the refusal does not name it:" >&2
  cat "$work/out" >&2
  bad=1
fi

[ "$bad" -eq 0 ] && echo "layering: the tree passes, and every planted include is refused"
exit "$bad"
