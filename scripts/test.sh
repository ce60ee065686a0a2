#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test through CTest.
# Usage: scripts/test.sh [--bench] [CTest arguments...]
#   --bench   also builds the Google Benchmark programs (build/test/bench/, run by hand)
# VYRA_TSAN=1 builds a ThreadSanitizer tree in build/tsan instead. VYRA_DIRS (a semicolon list of
# deliverable folders) limits that tree to those folders and the folders they need, found from
# the targets their build files name and the headers their sources include; the CTest arguments
# choose among its tests. The video service's threads (main control, VMOUSE, the OS layer's mouse
# thread, the codec plug-ins' callbacks), for example:
#   VYRA_TSAN=1 VYRA_DIRS="video/master;video/master/osv" scripts/test.sh -R video_master_
# VYRA_TEST_ONLY=1 runs the tests of the tree as it stands (BUILD_DIR, default build/test): no
# install, configure or build (scripts/stress_tests.sh runs the set so, again and again).
# The whole set runs in lanes (scripts/test_lanes.sh): the e2e programs from the start beside the
# other tests, the serial tests alone after them, reported as one run. CTest arguments of one's own
# give one CTest run; VYRA_TEST_LANES=1 runs the tests they choose (-R, -L) in lanes too, and
# VYRA_TEST_LANES=0 the whole set in one CTest run.
# On a tree to build, the whole set's e2e programs (and all they run) are built first and their
# lanes started; the rest of the tree compiles beside them at a lower priority, then the other
# tests run (the compile fills the cores the e2e programs leave idle while they wait on the
# program they drive). VYRA_EARLY_E2E=0 builds the whole tree first.
# Each stage prints its wall and CPU time (configure, compile, link, tests; the compile beside the
# e2e lanes is counted in compile and link, not in tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BENCH=OFF
if [ "${1:-}" = "--bench" ]; then
    BENCH=ON
    shift
fi

if [ "${VYRA_TEST_ONLY:-0}" = 1 ]; then
    BUILD="${BUILD_DIR:-$ROOT/build/test}"
    [ "${VYRA_TSAN:-0}" != 1 ] || export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan_qt.supp ${TSAN_OPTIONS:-}"
else
    install_deps
    # VYRA_TSAN=1: a ThreadSanitizer tree in build/tsan instead (VYRA_DIRS limits its folders, see above).
    stage_begin configure
    if [ "${VYRA_TSAN:-0}" = 1 ]; then
        BUILD="${BUILD_DIR:-$ROOT/build/tsan}"
        configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_TSAN=ON -DVYRA_SANITIZE=OFF \
                        -DVYRA_DIRS="${VYRA_DIRS:-}" -DVYRA_BENCH="$BENCH"
        # Qt, glib and the C library are not built with the tool: what they do inside is not checked.
        export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan_qt.supp ${TSAN_OPTIONS:-}"
    else
        BUILD="${BUILD_DIR:-$ROOT/build/test}"
        configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON -DVYRA_BENCH="$BENCH"
    fi
    stage_end
    # The e2e programs first (see the top) when the whole set runs in lanes.
    EARLY=0
    if [ "${VYRA_EARLY_E2E:-1}" = 1 ] && [ $# -eq 0 ] && [ "${VYRA_TEST_LANES:-1}" = 1 ] &&
       [ "${VYRA_TSAN:-0}" != 1 ] && ninja -C "$BUILD" -t query vyra_e2e_programs > /dev/null 2>&1; then
        EARLY=1
    fi
    if [ "$EARLY" = 1 ]; then
        build_timed "$BUILD" -j "$(build_jobs)" --target vyra_e2e_programs
    else
        build_timed "$BUILD" -j "$(build_jobs)"
        "$ROOT/scripts/check_exports.sh" "$BUILD"
    fi
fi
cd "$BUILD"
# CTest starts the longest tests first once it has timed a run; a fresh tree has no times yet and
# would start them in the order they were added, leaving the slowest GUI programs for the end.
# The times of a recent run (tests above a few seconds) stand in until this tree has its own.
COSTS="$BUILD/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$COSTS" ]; then
    mkdir -p "$(dirname "$COSTS")"
    { grep -v '^#' "$ROOT/scripts/test_costs.txt"; echo "---"; } > "$COSTS"
fi
stage_begin tests
rc=0
# The tests run in a session of their own, and everything they start carries a marker in its
# environment: what still lives in that session, or with that marker, once the tests are over was
# left behind by a test (a daemon may leave the session or rewrite its environment, rarely both).
VYRA_TEST_RUN_ID="$$.$(date +%s%N)"
export VYRA_TEST_RUN_ID
SID_FILE="$(mktemp)"
# What the tests write below $TMPDIR lands in a folder of this run, removed once the run is over: a
# temporary folder a test forgets, or cannot remove because it was killed, does not pile up run
# after run. What was left in it is named by its makers' prefixes.
OUTER_TMPDIR="${TMPDIR:-}"
RUN_TMP="$(mktemp -d "${TMPDIR:-/tmp}/vyra-tests.XXXXXX")"
chmod 1777 "$RUN_TMP"  # as /tmp itself: a test's child that runs as another user makes its files there too
export TMPDIR="$RUN_TMP"
trap 'sid="$(cat "$SID_FILE" 2>/dev/null)"; [ -z "$sid" ] || kill -TERM -- "-$sid" 2>/dev/null; rm -rf "$RUN_TMP"' INT TERM
CTEST_OPTS=(--output-on-failure --timeout 300)
# Lanes for the whole set (see the top); exclusions and a job count of one's own cannot be
# combined with the lanes' own.
LANES="${VYRA_TEST_LANES:-}"
if [ -z "$LANES" ]; then
    LANES=0
    [ $# -ne 0 ] || LANES=1
fi
for arg in "$@"; do
    case "$arg" in -E|--exclude-regex|-LE|--label-exclude|-j*|--parallel) LANES=0 ;; esac
done
BESIDE=()
BESIDE_LOG=""
if [ "${EARLY:-0}" = 1 ]; then
    # The rest of the tree, built at a lower priority than the e2e tests beside it; its stages go
    # to a log of their own, so that its CPU is told apart from the tests'.
    BESIDE_LOG="$(mktemp)"
    BESIDE=(--beside "$(printf 'VYRA_STAGE_LOG=%q nice -n 10 bash -c %q _ %q %q %q' "$BESIDE_LOG" \
        'source "$1/scripts/common.sh" && build_timed "$2" -j "$3" && "$1/scripts/check_exports.sh" "$2"' \
        "$ROOT" "$BUILD" "$(build_jobs)")")
fi
if [ "$LANES" = 1 ]; then
    RUN=(bash "$ROOT/scripts/test_lanes.sh" "${BESIDE[@]}" "$(test_jobs)" "${CTEST_OPTS[@]}" -- "$@")
else
    RUN=(ctest "${CTEST_OPTS[@]}" -j "$(test_jobs)" "$@")
fi
setsid --wait bash -c 'echo $$ > "$0"; exec "$@"' "$SID_FILE" "${RUN[@]}" || rc=$?
trap - INT TERM
export -n VYRA_TEST_RUN_ID
if [ -n "$BESIDE_LOG" ]; then
    # The tests' CPU leaves out the compile's beside them; that is recorded as compile and link.
    stage_end --quiet
    beside_cpu="$(awk '{ c += $3 } END { printf "%.1f", c + 0 }' "$BESIDE_LOG")"
    _stage_record tests "$_STAGE_LAST_WALL" \
        "$(awk -v a="$_STAGE_LAST_CPU" -v b="$beside_cpu" 'BEGIN { printf "%.1f", a - b }')"
    if [ -n "${VYRA_STAGE_LOG:-}" ]; then
        cat "$BESIDE_LOG" >> "$VYRA_STAGE_LOG"
        if [ -s "$BESIDE_LOG.units" ]; then
            cat "$BESIDE_LOG.units" "$VYRA_STAGE_LOG.units" 2>/dev/null | sort -k1,1 -rn | head -n 10 > "$VYRA_STAGE_LOG.units.new"
            mv "$VYRA_STAGE_LOG.units.new" "$VYRA_STAGE_LOG.units"
        fi
    fi
    rm -f "$BESIDE_LOG" "$BESIDE_LOG.units"
else
    stage_end
fi
if ! check_leftover_processes "$VYRA_TEST_RUN_ID" "$(cat "$SID_FILE")"; then
    rc=1
fi
rm -f "$SID_FILE"
left="$(find "$RUN_TMP" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null |
        sed -E 's/[._-][A-Za-z0-9]{6}$//; s/_[0-9]+$//' | sort | uniq -c | sort -rn | head -8 |
        awk '{ printf "%s%s (%s)", (NR > 1 ? ", " : ""), $2, $1 }')" || true
[ -z "$left" ] || echo "Temporary folders the tests left (removed now): $left"
rm -rf "$RUN_TMP" 2>/dev/null || true
if [ -n "$OUTER_TMPDIR" ]; then export TMPDIR="$OUTER_TMPDIR"; else unset TMPDIR; fi
exit $rc
