#!/bin/sh
# Makes this library's private copy of libyuv: the static archive with every name it defines
# prefixed by VyraYuv_. Several functions this library exports carry the names of libyuv
# functions with other arguments (I420Scale, ARGBScale, ConvertToI420, ...); the copy keeps the
# two apart, and libyuv's calls among its own functions stay inside the copy.
# Usage: yuv_private.sh <libyuv.a> <output archive>
set -eu
in="$1"
out="$2"
nm -g --defined-only "$in" 2>/dev/null | awk 'NF == 3 { print $3 " VyraYuv_" $3 }' | sort -u > "$out.map"
objcopy --redefine-syms="$out.map" "$in" "$out.tmp"
mv "$out.tmp" "$out"
