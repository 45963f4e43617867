#!/usr/bin/env bash
# The Debian package as a user meets it: built as `./check --package` builds
# it (tools/package.sh, the build's own tests included, as the README has it;
# DEB_BUILD_OPTIONS from the caller, nocheck too, are passed on), clean under lintian, installed
# with apt-get, started from /usr/games with no environment of ours under
# an X server of its own until the menu shows, removed with apt-get, and
# nothing of it left behind. It installs system-wide: it needs root or
# password-less sudo, and is skipped (status 77) without them.
#   package_test.sh SOURCE_DIR
set -euo pipefail
root=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null ||
    skip "installing the package needs root or sudo without a password, and this user has neither"
  sudo=(sudo -n)
fi
missing=()
for tool in dpkg-buildpackage dh lintian apt-get Xvfb xdotool xprop import; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || skip "not installed: ${missing[*]} (./check installs them)"

work=$(mktemp -d)
game_pid='' installed=''
. "$root/tests/hosts/sdl/xvfb_lib.sh"
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null || true
  stop_x
  wait 2>/dev/null || true
  # A failure half-way must not leave the package on the machine.
  [ -n "$installed" ] && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q topiary-run >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# Two checkouts testing at once on one machine would install and remove the
# same package under each other.
# (Read-only is enough for flock, so a lock file left by root serves a user too.)
lock=/tmp/topiary-run-package-test.lock
[ -e "$lock" ] || : >"$lock"
exec 9<"$lock"
flock -w 900 9 || fail "another package test held the lock for 15 minutes"
if dpkg-query -W -f='${db:Status-Abbrev}' topiary-run 2>/dev/null | grep -q '^.i'; then
  skip "topiary-run is already installed on this machine; the test would replace and then remove it"
fi

# --- build
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
# Without network where a network namespace of its own can be had: the build
# must need none. Its loopback is up, as on a build daemon: the relay's
# tests talk over it.
offline=()
unshare -n ip link set lo up 2>/dev/null &&
  offline=(unshare -n bash -c 'ip link set lo up && exec "$@"' offline)
"${offline[@]}" bash "$root/tools/package.sh" "$work/debs" >"$work/build.log" 2>&1 ||
  { grep -E '^ *[0-9]+ - |\*\*\*|tests failed' "$work/build.log" >&2; tail -40 "$work/build.log" >&2; fail "the package did not build"; }
case " ${DEB_BUILD_OPTIONS:-} " in
  *" nocheck "*) ;;
  *) grep -qE '^100% tests passed, 0 tests failed out of [0-9]+' "$work/build.log" ||
       fail "the package's build ran no tests: $(grep -E 'tests passed|No tests' "$work/build.log")" ;;
esac
[ ${#offline[@]} -gt 0 ] || echo "note: no network namespace here; the package was built with the network on"
deb=$work/debs/topiary-run_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/debs")"

# --- what it holds and needs
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/games/topiary-run /usr/games/topiary-replay /usr/share/man/man6/topiary-replay.6.gz /usr/share/applications/org.topiaryrun.TopiaryRun.desktop \
  /usr/share/metainfo/org.topiaryrun.TopiaryRun.metainfo.xml /usr/share/man/man6/topiary-run.6.gz \
  /usr/share/doc/topiary-run/copyright /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/org.topiaryrun.TopiaryRun.png \
  /usr/sbin/topiary-relay /usr/share/man/man8/topiary-relay.8.gz /lib/systemd/system/topiary-relay.service; do
  grep -qx "$f" <<<"$contents" || fail "the package does not hold $f"
done
! grep -q '^/usr/bin/' <<<"$contents" || fail "a game's program belongs in /usr/games, not /usr/bin"
depends=$(dpkg-deb -f "$deb" Depends) recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libsdl2-2.0-0 libfluidsynth3 libasound2 unifont; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
grep -q timgm6mb-soundfont <<<"$recommends" || fail "the SoundFont is not recommended: $recommends"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/debian/copyright" ||
  fail "debian/copyright is not machine-readable"

# --- lintian: no error, no warning (informational tags are shown, not failed on)
tags=$(lintian --display-info "$work/debs/topiary-run_${version}_${arch}.changes" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$tags" ] || echo "lintian: $tags"
! grep -qE '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings"

# --- install with apt, as a user does
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
installed=1
files=$(dpkg-query -L topiary-run)
# The relay's service is there but not enabled: the administrator decides.
[ ! -e /etc/systemd/system/multi-user.target.wants/topiary-relay.service ] || fail "the relay's service was enabled on install"
/usr/sbin/topiary-relay --help >/dev/null || fail "the installed topiary-relay does not run"
[ "$(/usr/games/topiary-run --version)" = "topiary-run $version" ] || fail "--version says '$(/usr/games/topiary-run --version)'"
# The journals' runner, with the system's font: the start-up headless.
env -i HOME="$work" PATH=/usr/bin:/bin:/usr/games topiary-replay --until 2000 --final-state "$work/state.json" \
  >"$work/replay.out" 2>&1 || fail "the installed topiary-replay failed: $(cat "$work/replay.out")"
[ -s "$work/state.json" ] || fail "the installed topiary-replay wrote no state"

# Started with none of our environment: it finds its font and SoundFont in
# the system's own places, says nothing and shows the menu.
start_xvfb 1024x768
env -i HOME="$work" PATH=/usr/bin:/bin:/usr/games DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
  /usr/games/topiary-run >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
[ -n "$win" ] || fail "no window from the installed program: $(cat "$work/game.err")"
# The menu: its green frame round the cyan panel (as the end-to-end test sees it).
menu_on() { pixels "$win" 300,40=0,255,0 142,100=0,255,0 458,100=0,255,0 300,48=0,255,255 139,100=0,0,0; }
until_ok 60 menu_on || fail "the installed program did not show the menu: $(cat "$work/game.err")"
class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/org.topiaryrun.TopiaryRun.desktop)
xprop -id "$win" WM_CLASS | grep -qF "\"$class\"" || fail "the window's class is not the installed entry's $class"
[ ! -s "$work/game.err" ] || fail "the installed program complained: $(cat "$work/game.err")"
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=''
[ "$status" -eq 0 ] || fail "the installed program exited with $status on SIGTERM"

# --- remove: no files, no folders of its own, no configuration left
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 topiary-run \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get remove failed"; }
installed=''
state=$(dpkg-query -W -f='${db:Status-Abbrev}' topiary-run 2>/dev/null || true)
[ -z "$state" ] || [ "${state:0:2}" = un ] || fail "after apt-get remove dpkg still knows the package: '$state'"
left=()
while IFS= read -r f; do
  # A link to a folder is the system's (/lib on a merged /usr), not ours.
  if [ -f "$f" ] || { [ -L "$f" ] && [ ! -d "$f" ]; }; then left+=("$f"); fi
done <<<"$files"
[ ! -e /usr/share/doc/topiary-run ] || left+=(/usr/share/doc/topiary-run)
[ ${#left[@]} -eq 0 ] || fail "left behind after apt-get remove: ${left[*]}"
echo "package $(basename "$deb"): built, lintian clean, installed, started, removed without a trace"
