#!/usr/bin/env bash
# The manual page renders with man and groff without a single warning, and
# says what it must: the keys, the environment and how sound is chosen.
# topiary-replay's: its options, the script's lines and the journal.
#   man_test.sh PATH/TO/topiary-run.6
#   man_test.sh PATH/TO/topiary-replay.6 replay
set -euo pipefail
page=$1 which=${2:-game}
fail() { echo "FAIL: $*" >&2; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
[ -z "$warnings" ] || fail "man warns: $warnings"
warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --nh --nj -E UTF-8 -l "$page" 2>/dev/null | col -b)
joined=$(tr -s ' \n' '  ' <<<"$text")
headings=(NAME SYNOPSIS DESCRIPTION 'HOW TO PLAY' KEYS SOUND ENVIRONMENT 'EXIT STATUS')
words=(Alt+Enter Ctrl+C TOPIARY_MIDI_PORT FluidSynth 'ALSA sequencer' HOME 'prompt or menu, where the game reads keys again')
if [ "$which" = replay ]; then
  headings=(NAME SYNOPSIS DESCRIPTION OPTIONS SCRIPT 'EXIT STATUS')
  words=(--journal --script --until --final-shot --final-state --record --start-clock --time --no-midi 'topiary-run --record')
fi
for heading in "${headings[@]}"; do
  grep -qx "$heading" <<<"$text" || fail "no section $heading"
done
for word in "${words[@]}"; do
  grep -qF -- "$word" <<<"$joined" || fail "the page never mentions $word"
done
echo "manual page renders cleanly"
