#!/usr/bin/env bash
# The manual page renders with man and groff without a single warning, and
# says what it must: the keys, the environment and how sound is chosen.
#   man_test.sh PATH/TO/topiary-run.6
set -euo pipefail
page=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
[ -z "$warnings" ] || fail "man warns: $warnings"
warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --nh --nj -E UTF-8 -l "$page" 2>/dev/null | col -b)
joined=$(tr -s ' \n' '  ' <<<"$text")
for heading in NAME SYNOPSIS DESCRIPTION 'HOW TO PLAY' KEYS SOUND ENVIRONMENT 'EXIT STATUS'; do
  grep -qx "$heading" <<<"$text" || fail "no section $heading"
done
for word in Alt+Enter Ctrl+C TOPIARY_MIDI_PORT FluidSynth 'ALSA sequencer' HOME 'prompt or menu, where the game reads keys again'; do
  grep -qF "$word" <<<"$joined" || fail "the page never mentions $word"
done
echo "manual page renders cleanly"
