#!/usr/bin/env bash
# Every failing step of ./play, ./play --web and ./check says so in one line
# that names the step and the command, instead of ending with a bare status.
# The failures are planted with stand-ins for apt-get, cmake and c++ on the
# PATH, in a fresh copy of the project.
#   setup_failures_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir -p "$bin"
bash "$root/tools/copy_tree.sh" "$work/tree"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
# Installed, unless a case says otherwise; sudo only passes the command on.
all_installed='for p in "$@"; do case $p in -*) ;; *) echo "$p install ok installed" ;; esac; done'
stub sudo 'exec "$@"'

failures=0
# case NAME COMMAND... : runs it with the stubs, then checks its last line.
check_case() {
  local name=$1 want=$2
  shift 2
  local status=0
  (cd "$work/tree" && PATH="$bin:$PATH" env -u TOPIARY_FAILURE_MARK "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
  local told
  told=$(grep -cE '^[a-z_.]+: .* failed' "$work/err" || true)
  local last
  last=$(tail -1 "$work/err")
  if [ "$status" -eq 0 ]; then
    echo "FAIL $name: exited 0"
  elif ! [[ $last =~ $want ]]; then
    echo "FAIL $name: the last line was '$last', not /$want/"
  elif [ "$told" -ne 1 ]; then
    echo "FAIL $name: $told lines said it failed:"; cat "$work/err"
  else
    echo "ok   $name: $last"
    return 0
  fi
  failures=$((failures + 1))
  sed 's/^/    | /' "$work/err" | tail -8
}

stub dpkg-query 'exit 1'   # a bare machine: dpkg knows none of them
stub apt-get 'echo "E: no registry here" >&2; exit 100'
check_case 'play, apt-get fails' '^play: installing the Debian packages failed \(status 100\): (sudo )?apt-get update -q$' ./play --version
check_case 'check, apt-get fails' '^check: installing the Debian packages failed \(status 100\): (sudo )?apt-get update -q$' ./check
check_case 'play --web, apt-get fails' '^play: installing the Debian packages failed \(status 100\): (sudo )?apt-get update -q$' ./play --web

stub dpkg-query "$all_installed"
stub cmake 'echo "CMake Error: planted" >&2; exit 3'
check_case 'play, cmake fails' '^play: configuring the build in build-game/ failed: cmake -S \. -B build-game$' ./play --version
check_case 'check, cmake fails' '^check: configuring the build in build/ failed \(status 3\): cmake -S \. -B ' ./check
rm "$bin/cmake"
stub c++ 'exit 4'
stub npm 'exit 0'
check_case 'play --web, c++ fails' '^web_build\.sh: making the code page table failed \(status 4\): c\+\+ -std=c\+\+20 ' ./play --web

[ "$failures" -eq 0 ] || { echo "$failures of the cases failed"; exit 1; }
