#!/usr/bin/env bash
# Makes the help window's topic pictures anew from the program's own windows and puts them here.
#
# Each picture is a part of a real window at 144 DPI with the control its help step speaks of
# ringed: the main window's code and share pages, the settings window's screen choice, the
# failure window and the diagnosis window's BYOM page, in English and, where the help window
# chooses by language, in Chinese. The test that makes them (HelpPicturesAt144 in
# corvalink_mainwindow_scaled_test) fails once a window has changed so much that a picture here
# no longer shows it; run this then, look at the pictures, and commit them.
# Usage: gui/resources/help/remake.sh   (BUILD_DIR: the build tree, build/test by default; JOBS)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../../../scripts/common.sh"
BUILD="${BUILD_DIR:-$ROOT/build/test}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON
cmake --build "$BUILD" --target corvalink_mainwindow_scaled_test -j "${JOBS:-$(jobs)}"
OUT="$BUILD/gui_shots/help_pictures"
rm -rf "$OUT"
# The run fails while the pictures here are stale; what it made is what counts.
VYRA_TEST_DPI=144 "$BUILD/gui/mainwindow_scaled_144_test/corvalink_mainwindow_scaled_test" \
    --gtest_filter='HelpPicturesAt144.*' >"$BUILD/help_pictures.log" 2>&1 || true
shopt -s nullglob
made=("$OUT"/*.png)
if [ "${#made[@]}" -ne 21 ]; then
    echo "made ${#made[@]} of 21 pictures; see $BUILD/help_pictures.log" >&2
    exit 1
fi
cp "${made[@]}" "$HERE/"
echo "21 pictures in $HERE; build again so the program carries them"
