#!/bin/sh
# Makes the voice-processing tests' signals: a near-end talker (en-us, male) and a far-end
# talker (en+f3) from espeak-ng, white and pink noise and a tone rising 1-3 kHz from sox in
# repeatable mode, all 48 kHz mono 16-bit raw little-endian files in the folder given.
set -eu
out="$1"
mkdir -p "$out"
tmp="$out/.apa.wav"
raw() {
    sox -R -D "$1" -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/$2.tmp"
    mv "$out/$2.tmp" "$out/$2"
}
espeak-ng -v en-us -s 150 -p 40 -w "$tmp" "Good morning everyone. Before we start the review, \
let me share the figures from last quarter. The numbers on the second slide show where the \
budget went, and the third one shows what we plan for the spring."
raw "$tmp" near_48000.raw
espeak-ng -v en+f3 -s 160 -p 60 -w "$tmp" "Thank you for joining from the remote office. We can \
hear you clearly and the picture is sharp. Please go ahead with the agenda while we take notes. \
We will come back with questions about the schedule, the hiring plan and the travel budget once \
you have finished the overview of the project milestones for this year."
raw "$tmp" far_48000.raw
sox -R -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/white_48000.raw.tmp" synth 12 whitenoise vol 0.3
mv "$out/white_48000.raw.tmp" "$out/white_48000.raw"
sox -R -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/pink_48000.raw.tmp" synth 12 pinknoise vol 0.3
mv "$out/pink_48000.raw.tmp" "$out/pink_48000.raw"
# A feedback-like tone: sweeping 1 to 3 kHz while it grows from -30 to -6 dBFS.
sox -R -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/howl_48000.raw.tmp" \
    synth 4 sine 1000-3000 vol 0.5 fade l 4 0 0
mv "$out/howl_48000.raw.tmp" "$out/howl_48000.raw"
rm -f "$tmp"
