#!/bin/sh
# Makes the audio tests' speech: espeak-ng with a fixed voice, speed and text (its synthesis is
# deterministic), resampled with sox without dither to 8, 16, 32 and 48 kHz mono 16-bit raw
# little-endian files speech_<rate>.raw in the folder given.
set -eu
out="$1"
mkdir -p "$out"
tmp="$out/.speech.wav"
text="The quick brown fox jumps over the lazy dog. A conference room hears every word \
clearly when the codec keeps its promise. Seven silver bells rang twice at noon."
espeak-ng -v en-us -s 150 -p 50 -w "$tmp" "$text"
for rate in 8000 16000 32000 48000; do
    sox -R -D "$tmp" -r "$rate" -c 1 -b 16 -e signed-integer -L -t raw "$out/speech_$rate.raw.tmp"
    mv "$out/speech_$rate.raw.tmp" "$out/speech_$rate.raw"
done
rm -f "$tmp"
