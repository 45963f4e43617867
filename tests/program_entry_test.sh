#!/usr/bin/env bash
# topiary-run's command line and its refusal to start without a display or
# on one it cannot reach:
# exit statuses and what it prints, without opening any window.
set -uo pipefail
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0

# expect STATUS STREAM PATTERN ARGS...: the run exits with STATUS and prints
# exactly one line, matching PATTERN, on STREAM (out or err), nothing on the other.
expect() {
  local want=$1 stream=$2 pattern=$3
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$run" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local other=err
  [ "$stream" = err ] && other=out
  local lines
  lines=$(wc -l <"$work/$stream")
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: topiary-run $*: status $got, not $want" >&2
    bad=1
  fi
  if ! grep -qE -- "$pattern" "$work/$stream"; then
    echo "FAIL: topiary-run $*: no line matching '$pattern' on std$stream:" >&2
    cat "$work/$stream" >&2
    bad=1
  fi
  if [ -s "$work/$other" ]; then
    echo "FAIL: topiary-run $*: unexpected std$other:" >&2
    cat "$work/$other" >&2
    bad=1
  fi
  echo "$lines"
}

[ "$(expect 0 out '^usage: topiary-run' --help)" -eq 1 ] || { echo "FAIL: --help is not one line" >&2; bad=1; }
[ "$(expect 0 out '^topiary-run [0-9]' --version)" -eq 1 ] || { echo "FAIL: --version is not one line" >&2; bad=1; }
# Anything else: which argument, and the usage.
expect 2 err "unknown argument '-x'" -x >/dev/null
expect 2 err '^usage: topiary-run' --verbose >/dev/null
expect 2 err "unknown argument 'extra'" --help extra >/dev/null
expect 2 err "unknown argument 'play'" play >/dev/null
# A long or hostile argument is cut and shown with its control characters
# escaped: one short line, no escape byte reaching the terminal.
long=$(head -c 100000 /dev/zero | tr '\0' 'x')
[ "$(expect 2 err "unknown argument 'x{60}\.\.\. \(100000 bytes\)'" "$long" 2>&1 | cut -c1-300)" = 2 ] ||
  { echo "FAIL: a long argument is not cut to one line" >&2; bad=1; }
[ "$(wc -c <"$work/err")" -lt 400 ] || { echo "FAIL: a long argument is echoed whole" >&2; bad=1; }
expect 2 err 'unknown argument .-\\x1b\[31mred\\x07.$' "$(printf -- '-\033[31mred\007')" >/dev/null
if grep -q "$(printf '\033')" "$work/err"; then echo "FAIL: an escape byte reaches the terminal" >&2; bad=1; fi
expect 2 err 'unknown argument .two\\x0alines.$' "$(printf 'two\nlines')" >/dev/null
# The journal's options: a file name, and a journal to show that fits
# (refused before the display is looked for).
expect 2 err "a file name must follow '--record'" --record >/dev/null
expect 2 err "a file name must follow '--play'" --play '' >/dev/null
expect 2 err "unknown argument 'more'" --record "$work/j" more >/dev/null
: >"$work/empty.journal"
[ "$(expect 2 err 'empty.journal: at byte 0: the file is empty' --play "$work/empty.journal")" -eq 1 ] ||
  { echo "FAIL: an empty journal is not one line" >&2; bad=1; }
expect 1 err "cannot read the journal $work/none" --play "$work/none" >/dev/null
# A journal from anyone: one asking for endless pumps, and endless bytes,
# are refused at once in one line, before the display is looked for. The
# first: this version's header, then a block of the MIDI device's records
# and 65 runs of 2^28 pumps each (its CRC-32 as gzip's trailer holds it).
header=544f50494152594a01000f746f70696172792d72756e20352e300000000000000000000000009c214a1a
payload=05010601$(for _ in $(seq 65); do printf 1f8080808001; done)
hex_bytes() { printf "$(echo "$1" | sed 's/../\\x&/g')"; }
hex_bytes "$payload" >"$work/payload"
{
  hex_bytes "$header"
  hex_bytes 8a01000075feffff
  gzip -c <"$work/payload" | tail -c 8 | head -c 4
  cat "$work/payload"
} >"$work/hostile.journal"
expect 2 err 'pumps in all, past the limit' --play "$work/hostile.journal" >/dev/null
expect 2 err 'not a journal' --play /dev/zero >/dev/null
expect 1 err 'no display' --record "$work/j" >/dev/null
# The computer's options: a bad side or level is one line naming what fits
# and what was given, status 2, before the display is looked for.
for c in "--computer|--computer takes A, B or AB, not ''" "--computer C|--computer takes A, B or AB, not 'C'" \
  "--computer AA|--computer takes A, B or AB, not 'AA'" "--computer ab --level|--level takes easy, normal or hard, not ''" \
  "--computer B --level Hard|--level takes easy, normal or hard, not 'Hard'" \
  "--level hard|--level is the computer's: give --computer A, B or AB with it" \
  "--computer B --play $work/j|--computer does not go with --play"; do
  read -r -a args <<<"${c%%|*}"
  [ "$(expect 2 err "^topiary-run: ${c#*|}" "${args[@]}")" -eq 1 ] || { echo "FAIL: ${c%%|*} is not refused in one line" >&2; bad=1; }
done
# A guest's wait before it takes over from a host gone for good: whole
# seconds, the guest's option only.
for c in "--join ACDEFGHJ --take-over -1|--take-over takes whole seconds from 0 to 3600, not '-1'" \
  "--join ACDEFGHJ --take-over 3601|--take-over takes whole seconds from 0 to 3600, not '3601'" \
  "--join ACDEFGHJ --take-over 5s|--take-over takes whole seconds from 0 to 3600, not '5s'" \
  "--join ACDEFGHJ --take-over|a value must follow '--take-over'" \
  "--host --take-over 5|unknown argument '--take-over'" "--watch ACDEFGHJ --take-over 5|unknown argument '--take-over'"; do
  read -r -a args <<<"${c%%|*}"
  expect 2 err "^topiary-run: ${c#*|}" "${args[@]}" >/dev/null
done
expect 1 err 'no display' --join ACDEFGHJ --take-over 0 --record "$work/j" >/dev/null
expect 1 err 'no display' --join ACDEFGHJ --relay ws://127.0.0.1:1/ --take-over 3600 >/dev/null
# Good ones go on to look for the display, in any order with --record.
expect 1 err 'no display' --computer AB --level easy >/dev/null
expect 1 err 'no display' --level hard --record "$work/j" --computer a >/dev/null
# No display: one line naming it, status 1.
[ "$(expect 1 err 'no display' )" -eq 1 ] || { echo "FAIL: no display is not one line" >&2; bad=1; }


# A display that cannot be reached: one line naming it, status 1, and none
# of the other window systems' libraries' complaints (libwayland's about
# XDG_RUNTIME_DIR, unset here as for root on a console).
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in ":$free" garbage; do
  # (SDL's failed start leaves D-Bus's memory behind: not the program's leak.)
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY="$display" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$run" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne 1 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -qF "the display '$display'" "$work/err"; then
    echo "FAIL: DISPLAY=$display: status $got (not 1) or not one line naming the display:" >&2
    cat "$work/out" "$work/err" >&2
    bad=1
  fi
done

# A Wayland display whose socket is missing: the same one line, whether the
# name is relative (with and without XDG_RUNTIME_DIR, libwayland's complaint
# without it) or a path, alone or beside an X display that cannot be reached.
mkdir "$work/runtime"
while IFS='|' read -r display wayland runtime; do
  vars=(-u SDL_VIDEODRIVER -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY="$wayland")
  [ -n "$display" ] && vars+=(DISPLAY="$display")
  [ -n "$runtime" ] && vars+=(XDG_RUNTIME_DIR="$runtime")
  env "${vars[@]}" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$run" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne 1 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -qF "the Wayland display '$wayland'" "$work/err"; then
    echo "FAIL: DISPLAY=${display:-(unset)} WAYLAND_DISPLAY=$wayland XDG_RUNTIME_DIR=${runtime:-(unset)}:" \
      "status $got (not 1) or not one line naming the Wayland display:" >&2
    cat "$work/out" "$work/err" >&2
    bad=1
  fi
done <<CASES
|wayland-missing|
|wayland-missing|$work/runtime
|$work/runtime/wayland-missing|
:$free|wayland-missing|
:$free|wayland-missing|$work/runtime
CASES

[ "$bad" -eq 0 ] && echo "topiary-run: options, usage and the missing display as they should be"
exit "$bad"
