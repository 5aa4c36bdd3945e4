#!/usr/bin/env bash
# Makes the spoken test fixture: about ten seconds of synthetic English speech,
# 16 kHz mono 16-bit little-endian raw PCM, peak at -3 dBFS.
# Needs espeak-ng and sox (WITH_FIXTURES=1 scripts/install-deps.sh).
set -euo pipefail
out="${1:-$(dirname "$0")/../algo/tests/fixtures/speech/speech16k.raw}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -s 150 -w "$tmp/speech.wav" \
  "The quick brown fox jumps over the lazy dog. Every microphone is checked before the board is packed. \
Please speak clearly into the array, then wait for the green light."
sox "$tmp/speech.wav" -r 16000 -b 16 -c 1 -e signed-integer -t raw "$out" gain -n -3
