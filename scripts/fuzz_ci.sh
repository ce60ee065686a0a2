#!/usr/bin/env bash
# Runs the fuzz targets of the parsers that face the network briefly, with a fixed seed and a
# time bound, so each CI run explores a little beyond the seed corpora that scripts/test.sh replays.
# Each run has libFuzzer's per-input time-out and memory bound (scripts/fuzz.sh).
# Usage: scripts/fuzz_ci.sh [SECONDS_PER_TARGET]   (default 20)
#        scripts/fuzz_ci.sh --build-only           only build the targets (.ci/run does this beside
#                                                  the tests, then runs them with FUZZ_CI_BUILT=1)
# The targets are built in one go, then run side by side, as many at once as there are cores
# (libFuzzer runs one thread); each still runs its full time. Their outputs are printed in turn.
# Prints the stage's wall and CPU time (building the targets and running them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TARGETS=(http_head_fuzz http_chunk_fuzz http_url_fuzz ctrl_frame_receive_fuzz)
if [ "${1:-}" = "--build-only" ]; then
    stage_begin fuzz-build
    "$ROOT/scripts/fuzz.sh" --build "${TARGETS[@]}"
    stage_end
    exit 0
fi
SECONDS_PER_TARGET="${1:-20}"
stage_begin fuzz
[ "${FUZZ_CI_BUILT:-0}" = 1 ] || "$ROOT/scripts/fuzz.sh" --build "${TARGETS[@]}"

LOGS="$(mktemp -d)"
trap 'rm -rf "$LOGS"' EXIT
declare -A PIDS=()
running=0
for target in "${TARGETS[@]}"; do
    if [ "$running" -ge "$(jobs)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    FUZZ_SEED=1 FUZZ_NO_BUILD=1 "$ROOT/scripts/fuzz.sh" "$target" "$SECONDS_PER_TARGET" \
        > "$LOGS/$target.log" 2>&1 &
    PIDS[$target]=$!
    running=$((running + 1))
done
rc=0
for target in "${TARGETS[@]}"; do
    status=0
    wait "${PIDS[$target]}" || status=$?
    echo "== fuzzed $target for ${SECONDS_PER_TARGET} s: exit $status"
    cat "$LOGS/$target.log"
    [ "$status" -eq 0 ] || rc=$status
done
stage_end
exit $rc
