#!/bin/sh
# Makes the room-signal quality rig's signals in the folder given, mono 16-bit raw little-endian
# at 48 kHz: a held-out talker from espeak-ng (a British voice and a text no other test speaks)
# with pauses between its sentences; babble, five other talkers mixed; and 12 s of white and pink
# noise from sox in repeatable mode. The test mixes speech and noise at the SNR it names.
set -eu
out="$1"
mkdir -p "$out"
tmp="$out/.room"
mkdir -p "$tmp"
raw() {
    sox -R -D "$1" -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/$2.tmp" "$3" "$4"
    mv "$out/$2.tmp" "$out/$2"
}
espeak-ng -v en-gb+m3 -s 150 -g 8 -w "$tmp/a.wav" "The library closes early on Friday."
espeak-ng -v en-gb+m3 -s 150 -g 8 -w "$tmp/b.wav" "Please return the blue folders to the second shelf before you leave."
espeak-ng -v en-gb+m3 -s 150 -g 8 -w "$tmp/c.wav" "A new coffee machine arrives next week."
for i in a b c; do
    sox -R -D "$tmp/$i.wav" -r 48000 "$tmp/p$i.wav" pad 0.8 0.7
done
sox -R -D "$tmp/pa.wav" "$tmp/pb.wav" "$tmp/pc.wav" "$tmp/talker.wav"
raw "$tmp/talker.wav" room_talker_48000.raw norm -20
# Babble: five talkers with other voices and texts, each looped to 12 s, summed.
n=0
for v in en-us+f2 en-us+m1 en-gb-scotland+f4 en-029+m4 en-us+m7; do
    espeak-ng -v "$v" -s 165 -g 2 -w "$tmp/t$n.wav" "Did you see the report on the harbour project, the numbers were \
much better than last year and the team wants to start the second phase in spring."
    sox -R -D "$tmp/t$n.wav" -r 48000 "$tmp/l$n.wav" norm -20 repeat 4 trim "0.$n" 12
    n=$((n + 1))
done
sox -R -D -m "$tmp/l0.wav" "$tmp/l1.wav" "$tmp/l2.wav" "$tmp/l3.wav" "$tmp/l4.wav" "$tmp/babble.wav"
raw "$tmp/babble.wav" room_babble_48000.raw norm -20
sox -R -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/room_white_48000.raw.tmp" synth 12 whitenoise vol 0.5
mv "$out/room_white_48000.raw.tmp" "$out/room_white_48000.raw"
sox -R -D -n -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out/room_pink_48000.raw.tmp" synth 12 pinknoise vol 0.5
mv "$out/room_pink_48000.raw.tmp" "$out/room_pink_48000.raw"
rm -rf "$tmp"
