#!/usr/bin/env bash
# Runs the fuzz targets of the parsers that face the network briefly, with a fixed seed, so each
# CI run explores a little beyond the seed corpora that scripts/test.sh replays.
# Each run has libFuzzer's per-input time-out and memory bound (scripts/fuzz.sh).
# Usage: scripts/fuzz_ci.sh [SECONDS_PER_TARGET]   each target for a time (default 20 s)
#        scripts/fuzz_ci.sh --runs                 each target for a fixed number of inputs, about
#                                                  20 s of one core of the machine the numbers
#                                                  were taken on (the same inputs on any machine;
#                                                  .ci/run runs them so beside the tests, at the
#                                                  idle scheduling policy, where they take only
#                                                  what the tests leave idle)
#        scripts/fuzz_ci.sh --build-only           only build the targets (.ci/run does this beside
#                                                  the tests, then runs them with FUZZ_CI_BUILT=1)
# The targets are built in one go, then run side by side, as many at once as there are cores
# (libFuzzer runs one thread). Their outputs are printed in turn.
# Prints the stage's wall and CPU time (building the targets and running them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Each target and its inputs for --runs (executions in 20 s on one core of a 2.x GHz x86-64).
declare -A RUNS_OF=([http_head_fuzz]=230000 [http_chunk_fuzz]=190000 [http_url_fuzz]=4000000
                    [ctrl_frame_receive_fuzz]=260000)
TARGETS=(http_head_fuzz http_chunk_fuzz http_url_fuzz ctrl_frame_receive_fuzz)
if [ "${1:-}" = "--build-only" ]; then
    stage_begin fuzz-build
    "$ROOT/scripts/fuzz.sh" --build "${TARGETS[@]}"
    stage_end
    exit 0
fi
BY_RUNS=0
SECONDS_PER_TARGET="${1:-20}"
if [ "${1:-}" = "--runs" ]; then
    BY_RUNS=1
    # Only a bound against a machine that never leaves the runs a core.
    SECONDS_PER_TARGET=1800
fi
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
    runs=""
    [ "$BY_RUNS" = 0 ] || runs="${RUNS_OF[$target]}"
    FUZZ_SEED=1 FUZZ_NO_BUILD=1 FUZZ_RUNS="$runs" "$ROOT/scripts/fuzz.sh" "$target" "$SECONDS_PER_TARGET" \
        > "$LOGS/$target.log" 2>&1 &
    PIDS[$target]=$!
    running=$((running + 1))
done
rc=0
for target in "${TARGETS[@]}"; do
    status=0
    wait "${PIDS[$target]}" || status=$?
    if [ "$BY_RUNS" = 1 ]; then
        echo "== fuzzed $target for ${RUNS_OF[$target]} inputs: exit $status"
    else
        echo "== fuzzed $target for ${SECONDS_PER_TARGET} s: exit $status"
    fi
    cat "$LOGS/$target.log"
    [ "$status" -eq 0 ] || rc=$status
done
stage_end
exit $rc
