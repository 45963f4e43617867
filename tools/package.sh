#!/usr/bin/env bash
# Builds the Debian package as `dpkg-buildpackage -us -uc -b` does in a clean
# checkout, from a copy of the files git knows (tracked and new, not
# ignored: no build folders), and puts topiary-run_VERSION_ARCH.deb, its
# debug symbols and the .changes and .buildinfo files into OUT_DIR.
#   tools/package.sh [OUT_DIR]        (default: out/)
# DEB_BUILD_OPTIONS=nocheck skips the tests and needs none of their packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/setup.sh"
out=$(realpath -m "${1:-$root/out}")
work=$(mktemp -d)
topiary_cleanup+=("$work")
src=$work/topiary-run
mkdir -p "$out"

topiary_step 'copying the project'
bash "$root/tools/copy_tree.sh" "$src"

profiles=()
case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profiles=(-Pnocheck) ;; esac
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8  # a shared machine: others build too
topiary_step 'building the Debian package'
(cd "$src" && env -u TOPIARY_FAILURE_MARK dpkg-buildpackage -us -uc -b -j"$jobs" "${profiles[@]}")

shopt -s nullglob
files=("$work"/*.deb "$work"/*.ddeb "$work"/*.changes "$work"/*.buildinfo)
[ ${#files[@]} -gt 0 ] || { topiary_failed 'dpkg-buildpackage made no package'; exit 1; }
mv -f "${files[@]}" "$out"/
for deb in "$out"/*.deb; do echo "package: $deb"; done
