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

# file|planted header|what the refusal must say
cases=(
  'shell/play.cpp|platform/sdl/backend.h|shell/play.cpp:.*backend "platform/sdl/backend.h"'
  'screens/title.cpp|platform/headless/headless.h|screens/title.cpp:.*backend "platform/headless/headless.h"'
  'state/tables.cpp|platform/headless/midi.h|state/tables.cpp:.*backend "platform/headless/midi.h"'
  'state/tables.cpp|shell/menu.h|state/tables.cpp:.*"shell/menu.h" from a layer not below state'
  'garden/trees.cpp|screens/title.h|garden/trees.cpp:.*"screens/title.h" from a layer not below garden'
  'garden/trees.cpp|music/notes.h|garden/trees.cpp:.*"music/notes.h" from a layer not below garden'
  'platform/layer.cpp|state/state.h|platform/layer.cpp:.*"state/state.h" from a layer not below platform'
  'platform/headless/headless.cpp|state/state.h|platform/headless/headless.cpp:.*"state/state.h"'
  'shell/play.cpp|inspect/snapshot.h|shell/play.cpp:.*"inspect/snapshot.h" from a layer not below shell'
  'relay/protocol.cpp|state/state.h|relay/protocol.cpp:.*"state/state.h" from a layer not below relay'
  'shell/play.cpp|hosts/net/relay_link.h|shell/play.cpp:.*"hosts/net/relay_link.h" from a layer not below shell'
  'state/tables.cpp|libwebsockets.h|state/tables.cpp: includes the network outside'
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
  printf '#include "%s"\n' "$header" >>"$work/src/$file"
  if bash "$check" "$work/src" >"$work/out" 2>&1; then
    echo "FAIL: $header planted in $file passes the check" >&2
    bad=1
  elif ! grep -qE -- "$pattern" "$work/out"; then
    echo "FAIL: $header planted in $file: the refusal does not say '$pattern':" >&2
    cat "$work/out" >&2
    bad=1
  fi
done

# The entry point and the snapshots may include a backend.
rm -rf "$work/src"
cp -r "$src" "$work/src"
printf '#include "platform/headless/headless.h"\n' >>"$work/src/main.cpp"
printf '#include "platform/sdl/view.h"\n' >>"$work/src/inspect/snapshot.cpp"
if ! bash "$check" "$work/src" >"$work/out" 2>&1; then
  echo "FAIL: main.cpp or inspect/ including a backend is refused:" >&2
  cat "$work/out" >&2
  bad=1
fi

[ "$bad" -eq 0 ] && echo "layering: the tree passes, and every planted include is refused"
exit "$bad"
