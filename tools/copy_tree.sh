#!/usr/bin/env bash
# Copies the project as a clean checkout holds it: the files git knows
# (tracked and new, not ignored; no build folders), or, outside git,
# everything but build*/, out/ and what a package build leaves.
#   tools/copy_tree.sh DEST_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
mkdir -p "$dest"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' f; do [ -e "$root/$f" ] && printf '%s\0' "$f"; done |
    tar -C "$root" --null -T - -cf - | tar -C "$dest" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude=./out --exclude='./obj-*' --exclude=./debian/topiary-run \
    --exclude=./debian/.debhelper -cf - . | tar -C "$dest" -xf -
fi
