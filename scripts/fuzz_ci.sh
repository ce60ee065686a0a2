#!/usr/bin/env bash
# Runs the fuzz targets of the parsers that face the network briefly, with a fixed seed and a
# time bound, so each CI run explores a little beyond the seed corpora that scripts/test.sh replays.
# Usage: scripts/fuzz_ci.sh [SECONDS_PER_TARGET]   (default 20)
# Prints the stage's wall and CPU time (building the targets and running them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SECONDS_PER_TARGET="${1:-20}"
TARGETS=(http_head_fuzz http_chunk_fuzz http_url_fuzz ctrl_frame_receive_fuzz)
stage_begin fuzz
for target in "${TARGETS[@]}"; do
    echo "== fuzzing $target for ${SECONDS_PER_TARGET} s"
    FUZZ_SEED=1 "$ROOT/scripts/fuzz.sh" "$target" "$SECONDS_PER_TARGET"
done
stage_end
