#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan) and runs one.
# Usage: scripts/fuzz.sh                 list the targets
#        scripts/fuzz.sh TARGET [SECONDS] run TARGET (default 60 s) from its seed corpus;
#                                         new inputs go to build/fuzz/corpus/TARGET, crashes to
#                                         build/fuzz/artifacts/TARGET
#        scripts/fuzz.sh --build TARGET...  only build the named targets (one build for several)
# FUZZ_SEED=N fixes libFuzzer's random seed so a run can be repeated.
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
"$BUILD/fuzz/$TARGET" -max_total_time="$SECONDS_TO_RUN" -artifact_prefix="$ART/" \
    -print_final_stats=1 "${SEED_ARG[@]}" "$WORK" "$SEEDS"
