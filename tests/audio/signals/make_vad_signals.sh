#!/bin/sh
# Makes the voice-activity tests' held-out talkers in the folder given, mono 16-bit raw
# little-endian at 16 kHz: a German and a French phrase from espeak-ng (fixed voices, speed, gaps
# and texts) with pauses around them, levelled to -20 dB, joined as German, French, German; and
# pink and white noise from sox in repeatable mode as long as the speech. Speech and noise are mixed by the
# test at the SNR it names. For the voice-quality task also 10 s of continuous English speech and
# 10 s of pink noise at 48 kHz.
set -eu
out="$1"
mkdir -p "$out"
tmp="$out/.vad"
mkdir -p "$tmp"
espeak-ng -v de+f3 -s 150 -g 40 -w "$tmp/s0.wav" "Der Zug nach Hamburg fährt heute später ab. Bitte warten Sie am Gleis drei."
espeak-ng -v fr+m2 -s 150 -g 40 -w "$tmp/s1.wav" "Le rapport annuel sera présenté demain matin. Merci de confirmer votre présence."
for i in 0 1; do
    sox -R -D "$tmp/s$i.wav" -r 16000 -c 1 -b 16 -e signed-integer "$tmp/p$i.wav" pad 1.2 1.5 norm -20
done
sox -R -D "$tmp/p0.wav" "$tmp/p1.wav" "$tmp/p0.wav" -t raw -r 16000 -c 1 -b 16 -e signed-integer -L "$out/vad_talkers_16000.raw.tmp"
mv "$out/vad_talkers_16000.raw.tmp" "$out/vad_talkers_16000.raw"
seconds=$(sox -t raw -r 16000 -c 1 -b 16 -e signed-integer -L "$out/vad_talkers_16000.raw" -n stat 2>&1 | awk '/Length/ {print $3}')
sox -R -D -n -r 16000 -c 1 -b 16 -e signed-integer -L -t raw "$out/vad_pink_16000.raw.tmp" synth "$seconds" pinknoise vol 0.5
mv "$out/vad_pink_16000.raw.tmp" "$out/vad_pink_16000.raw"
sox -R -D -n -r 16000 -c 1 -b 16 -e signed-integer -L -t raw "$out/vad_white_16000.raw.tmp" synth "$seconds" whitenoise vol 0.3
mv "$out/vad_white_16000.raw.tmp" "$out/vad_white_16000.raw"
# For the voice-quality task: 10 s of continuous English speech and of pink noise at 48 kHz.
espeak-ng -v en-us -s 170 -g 2 -w "$tmp/dense.wav" "Good morning everyone, thank you for joining the quarterly review. \
Our sales grew steadily across every region, and the new support centre opened on schedule. \
Next we will look at the product road map and the hiring plan for the coming months."
sox -R -D "$tmp/dense.wav" -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/vad_dense_48000.raw.tmp" norm -20 trim 0 10
mv "$out/vad_dense_48000.raw.tmp" "$out/vad_dense_48000.raw"
sox -R -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/vad_pink_48000.raw.tmp" synth 10 pinknoise vol 0.3
mv "$out/vad_pink_48000.raw.tmp" "$out/vad_pink_48000.raw"
rm -rf "$tmp"
