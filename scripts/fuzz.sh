#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan) and runs one.
# Usage: scripts/fuzz.sh                 list the targets
#        scripts/fuzz.sh TARGET [SECONDS] run TARGET (default 60 s) from its seed corpus;
#                                         new inputs go to build/fuzz/corpus/TARGET, crashes to
#                                         build/fuzz/artifacts/TARGET
#        scripts/fuzz.sh --build TARGET...  only build the named targets (one build for several)
#        scripts/fuzz.sh --all [SECONDS]     build every target and run each SECONDS (default 60),
#                                         FUZZ_JOBS (default a third of the cores) at a time at the
#                                         lowest priority; prints each target's executions and exit
#                                         and ends non-zero when any target stopped on a finding
# Every run has libFuzzer's -timeout=10 (FUZZ_TIMEOUT) and -rss_limit_mb=2048 (FUZZ_RSS_MB): an
# input that hangs or a target that grows without bound is a finding like a crash.
# FUZZ_SEED=N fixes libFuzzer's random seed so a run can be repeated.
# FUZZ_RUNS=N ends a run after N inputs (SECONDS still bounds it): with a fixed seed the same
# inputs however fast the machine is.
# FUZZ_NO_BUILD=1 runs a target built before without building (or configuring) again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="${BUILD_DIR:-$ROOT/build/fuzz}"
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
    install_deps
    install_fuzz_deps
    configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVYRA_SANITIZE=ON -DVYRA_FUZZ=ON -DVYRA_TESTS=OFF -DVYRA_BENCH=OFF
fi

if [ $# -eq 0 ]; then
    cmake --build "$BUILD" -j "$(jobs)" >/dev/null
    echo "Fuzz targets:"
    cut -d' ' -f1 "$BUILD/fuzz_targets.txt" | sed '/^$/d; s/^/  /'
    exit 0
fi

if [ "$1" = "--build" ]; then
    shift
    cmake --build "$BUILD" -j "$(jobs)" --target "$@"
    exit 0
fi

if [ "$1" = "--all" ]; then
    SECONDS_EACH="${2:-60}"
    [ "${FUZZ_NO_BUILD:-0}" = 1 ] || cmake --build "$BUILD" -j "$(jobs)" >/dev/null
    RUNS="$BUILD/all"
    rm -rf "$RUNS"
    mkdir -p "$RUNS"
    PARALLEL="${FUZZ_JOBS:-$(( ($(jobs) + 2) / 3 ))}"
    mapfile -t ALL < <(cut -d' ' -f1 "$BUILD/fuzz_targets.txt" | sed '/^$/d')
    running=0
    for target in "${ALL[@]}"; do
        if [ "$running" -ge "$PARALLEL" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        ( status=0
          FUZZ_NO_BUILD=1 nice -n 19 "$0" "$target" "$SECONDS_EACH" > "$RUNS/$target.log" 2>&1 || status=$?
          echo "$status" > "$RUNS/$target.status" ) &
        running=$((running + 1))
    done
    wait
    rc=0
    for target in "${ALL[@]}"; do
        status="$(cat "$RUNS/$target.status")"
        execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$RUNS/$target.log" | tail -1)"
        cov="$(grep -o 'cov: [0-9]*' "$RUNS/$target.log" | tail -1 | cut -d' ' -f2)"
        printf '%-56s %6s %14s %10s\n' "$target" "$status" "${execs:--}" "${cov:--}"
    done > "$RUNS/summary.txt"
    printf '%-56s %6s %14s %10s\n' target exit executions "cov edges"
    cat "$RUNS/summary.txt"
    awk '$2 != 0 { bad = 1 } END { exit bad }' "$RUNS/summary.txt" || rc=1
    echo "Logs and the summary: $RUNS"
    exit $rc
fi

TARGET="$1"
SECONDS_TO_RUN="${2:-60}"
[ "${FUZZ_NO_BUILD:-0}" = 1 ] || cmake --build "$BUILD" -j "$(jobs)" --target "$TARGET"
SEEDS="$(awk -v t="$TARGET" '$1 == t { print $2 }' "$BUILD/fuzz_targets.txt")"
[ -n "$SEEDS" ] || { echo "fuzz.sh: no target $TARGET" >&2; exit 2; }
WORK="$BUILD/corpus/$TARGET"
ART="$BUILD/artifacts/$TARGET"
mkdir -p "$WORK" "$ART"
# Leaks found while fuzzing are faults too, but the bus and loggers keep process-long state.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
SEED_ARG=()
[ -z "${FUZZ_SEED:-}" ] || SEED_ARG=(-seed="$FUZZ_SEED")
[ -z "${FUZZ_RUNS:-}" ] || SEED_ARG+=(-runs="$FUZZ_RUNS")
# A dictionary beside the seed corpus (corpus/TARGET.dict) gives the target's magic values.
[ ! -f "$SEEDS.dict" ] || SEED_ARG+=(-dict="$SEEDS.dict")
"$BUILD/fuzz/$TARGET" -max_total_time="$SECONDS_TO_RUN" -artifact_prefix="$ART/" \
    -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
    -print_final_stats=1 "${SEED_ARG[@]}" "$WORK" "$SEEDS"
