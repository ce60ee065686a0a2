#!/bin/sh
# Makes the noise-suppression and voice-enhancement tests' signals in the folder given, all mono
# 16-bit raw little-endian: a talker from espeak-ng (fixed voice, speed and text) at 48 kHz;
# 10 s of white, pink and brown noise from sox in repeatable mode; sines at 32 kHz for the
# pre-filter and at 48 kHz for the band split and the bass; a click train and a full-scale square.
set -eu
out="$1"
mkdir -p "$out"
tmp="$out/.ans.wav"
raw() {
    sox -R -D "$1" -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/$2.tmp"
    mv "$out/$2.tmp" "$out/$2"
}
synth() {
    name="$1"
    rate="$2"
    shift 2
    sox -R -D -n -r "$rate" -c 1 -b 16 -e signed-integer -L -t raw "$out/$name.tmp" synth "$@"
    mv "$out/$name.tmp" "$out/$name"
}
espeak-ng -v en-us -s 145 -p 45 -g 12 -w "$tmp" "The meeting starts at nine. Please bring the printed \
agenda and the budget figures. We will review the travel plan first, then the hiring schedule. \
After lunch the design team shows the new room layout, and everyone can ask questions."
raw "$tmp" ans_speech_48000.raw
synth ans_white_48000.raw 48000 10 whitenoise vol 0.5
synth ans_pink_48000.raw 48000 10 pinknoise vol 0.5
synth ans_brown_48000.raw 48000 10 brownnoise vol 0.5
for hz in 20 40 69 1000; do
    synth "ans_sine${hz}_32000.raw" 32000 2 sine "$hz" vol 0.9
done
synth ans_sine1000_48000.raw 48000 3 sine 1000 vol 0.5
synth ans_sine20000_48000.raw 48000 3 sine 20000 vol 0.5
synth ans_sine60_48000.raw 48000 4 sine 60 vol 0.5
synth ans_square_48000.raw 48000 2 square 200 vol 1.0
# Clicks: a 2 ms burst of a 3 kHz sine every 250 ms over silence.
sox -R -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/.click.raw" synth 0.002 sine 3000 vol 0.8 pad 0 0.248
sox -R -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/.click.raw" \
    -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/ans_clicks_48000.raw.tmp" repeat 15
mv "$out/ans_clicks_48000.raw.tmp" "$out/ans_clicks_48000.raw"
rm -f "$tmp" "$out/.click.raw"
