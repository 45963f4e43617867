#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts the program, topiary-replay, its desktop
# entry, metainfo, manual page and icons where a desktop looks for them, and
# the installed tree passes AppStream's own check.
#   install_test.sh BUILD_DIR APP_ID [BINDIR]   (BINDIR: bin, or games for Debian's layout)
set -euo pipefail
build=$1 id=$2 bindir=${3:-bin}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

[ -x "$prefix/$bindir/topiary-run" ] || fail "no $bindir/topiary-run"
"$prefix/$bindir/topiary-run" --help >/dev/null || fail "the installed topiary-run does not run"
# The journals' runner beside the game: it plays the start-up headless.
[ -x "$prefix/$bindir/topiary-replay" ] || fail "no $bindir/topiary-replay"
"$prefix/$bindir/topiary-replay" --until 2000 --final-state "$prefix/state.json" >/dev/null ||
  fail "the installed topiary-replay does not run"
[ -s "$prefix/state.json" ] || fail "the installed topiary-replay wrote no state"
rm -f "$prefix/state.json"
desktop=$prefix/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "the installed desktop entry does not validate"
grep -qx "Exec=topiary-run" "$desktop" || fail "the desktop entry does not start topiary-run"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo"
[ -f "$prefix/share/man/man6/topiary-run.6" ] || fail "no manual page"
[ -f "$prefix/share/man/man6/topiary-replay.6" ] || fail "no manual page for topiary-replay"
[ -x "$prefix/sbin/topiary-relay" ] || fail "no sbin/topiary-relay"
"$prefix/sbin/topiary-relay" --help >/dev/null || fail "the installed topiary-relay does not run"
[ -f "$prefix/share/man/man8/topiary-relay.8" ] || fail "no manual page for the relay"
[ -f "$prefix/share/doc/topiary-run/examples/haproxy-topiary-relay.cfg" ] || fail "no HAProxy configuration for several relays"

for size in 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(identify -format '%wx%h %[channels]' "$icon")" = "${size}x${size} srgba" ] ||
    fail "the ${size}px icon is $(identify -format '%wx%h %[channels]' "$icon")"
  # The title emblem on its black square: clear corners, a white body left
  # of the middle's right, a black spot towards the left.
  at() { convert "$icon" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.a)]" info:; }
  [ "$(at 0 0)" = 0,0 ] || fail "${size}px icon: the corner is not clear ($(at 0 0))"
  [ "$(at $((size * 3 / 4)) $((size / 2)))" = 255,255 ] || fail "${size}px icon: no white body at the right of the middle"
  [ "$(at $((size / 2)) $((size / 8)))" = 0,255 ] || fail "${size}px icon: no black square above the emblem"
  [ "$(at $((size * 31 / 100)) $((size * 41 / 100)))" = 0,255 ] || fail "${size}px icon: no dark spot on the emblem's left"
done

appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree fails on the installed tree"
echo "install tree passed"
