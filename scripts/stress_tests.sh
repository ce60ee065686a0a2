#!/usr/bin/env bash
# Runs the CTest set of a built tree several times while every core is kept busy, to show that the
# tests wait on events and not on times: a test that passes alone and fails here waits on how far
# another thread or process has got.
# Usage: scripts/stress_tests.sh [--runs N] [--load N] [--tree sanitizer|release] [--no-build]
#                                [CTest arguments...]
#   --runs N     whole runs of the set (default 3)
#   --load N     busy processes beside the tests (default twice the cores)
#   --tree T     sanitizer: build/test as scripts/test.sh builds it (default); release: build/rel,
#                the optimised tree of scripts/run.sh with the tests built too
#   --no-build   run the tree as it stands
# The CTest arguments choose among the tests, e.g. -R 'popup_window|h264se_screen'.
# The load generator ends with the script on every exit path (a signal, a failed build, the end);
# the summary gives each run's passed and failed counts, its wall time and the failed tests; each
# run's output is kept in <tree>/Testing/stress/run<N>.log.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

RUNS=3
LOAD=""
TREE=sanitizer
BUILD_FIRST=1
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) RUNS="$2"; shift 2 ;;
        --load) LOAD="$2"; shift 2 ;;
        --tree) TREE="$2"; shift 2 ;;
        --no-build) BUILD_FIRST=0; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done
case "$RUNS" in ''|*[!0-9]*) echo "--runs wants a number" >&2; exit 2 ;; esac
[ -n "$LOAD" ] || LOAD=$(( 2 * $(nproc 2>/dev/null || echo 2) ))
case "$LOAD" in ''|*[!0-9]*) echo "--load wants a number" >&2; exit 2 ;; esac

case "$TREE" in
    sanitizer)
        BUILD="${BUILD_DIR:-$ROOT/build/test}"
        CONFIG=(-DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON -DVYRA_BENCH=OFF) ;;
    release)
        BUILD="${BUILD_DIR:-$ROOT/build/rel}"
        CONFIG=(-DCMAKE_BUILD_TYPE=Release -DVYRA_SANITIZE=OFF -DVYRA_TESTS=ON -DVYRA_BENCH=OFF) ;;
    *) echo "--tree is sanitizer or release" >&2; exit 2 ;;
esac

if [ "$BUILD_FIRST" = 1 ]; then
    install_deps
    stage_begin configure
    configure_build "$BUILD" "${CONFIG[@]}"
    stage_end
    build_timed "$BUILD" -j "$(jobs)"
fi

# The load: busy loops of their own process group each, at the tests' own priority. Each loop
# also watches the script, so a SIGKILL of the script (which no trap sees) ends the load too.
LOAD_PIDS=()
stop_load() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${LOAD_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    LOAD_PIDS=()
}
# Each run's whole output stays in the tree (its CTest log beside it) for a look at a failure.
RESULTS="$BUILD/Testing/stress"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
TEST_PID=""
cleanup() {
    # A run still going is ended first: scripts/test.sh ends the tests' session on TERM.
    if [ -n "$TEST_PID" ] && kill -0 "$TEST_PID" 2>/dev/null; then
        kill -TERM "$TEST_PID" 2>/dev/null || true
        wait "$TEST_PID" 2>/dev/null || true
    fi
    stop_load
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
OWNER=$$
for _ in $(seq "$LOAD"); do
    # shellcheck disable=SC2016
    bash -c 'while kill -0 "$0" 2>/dev/null; do for ((i = 0; i < 200000; ++i)); do :; done; done' "$OWNER" &
    LOAD_PIDS+=("$!")
done
echo "== load: $LOAD busy processes on $(nproc) cores"

# Each run goes through scripts/test.sh's own test stage (its session, its folder below $TMPDIR,
# the check for processes left behind), without building again.
fail=0
for run in $(seq "$RUNS"); do
    start="$EPOCHREALTIME"
    log="$RESULTS/run$run.log"
    rc=0
    # In the background and waited for, so that a signal to this script is acted on at once.
    VYRA_TEST_ONLY=1 BUILD_DIR="$BUILD" bash "$ROOT/scripts/test.sh" "$@" > "$log" 2>&1 &
    TEST_PID=$!
    wait "$TEST_PID" || rc=$?
    TEST_PID=""
    wall="$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')"
    line="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)"
    # A run in lanes lists each lane's failed tests and then all of them: each is named once.
    failed="$(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
              sed -E 's/^[[:space:]]+[0-9]+ - //' | awk '!seen[$0]++' | tr '\n' ';' || true)"
    # A run that printed no summary ran no test (a wrong argument, a tree without its tests): it shows
    # nothing, so it is counted as failed rather than green.
    [ -n "$line" ] || [ "$rc" -ne 0 ] || rc=1
    echo "$run $rc $wall ${line:-no CTest summary} | ${failed}" >> "$RESULTS/summary"
    echo "== run $run of $RUNS: exit $rc, ${wall} s: ${line:-no CTest summary (see below)}"
    if [ "$rc" -ne 0 ]; then
        fail=1
        sed -n '/^The following tests FAILED:/,$p' "$log"
        [ -n "$line" ] || tail -n 30 "$log"
    fi
done
stop_load

echo
echo "Summary: $RUNS runs of the $TREE tree ($BUILD) beside $LOAD busy processes on $(nproc) cores"
awk '{ split($0, half, " [|] "); printf "  run %s: exit %s, %5s s, %s\n", $1, $2, $3, substr(half[1], length($1 $2 $3) + 4)
       if (half[2] != "") printf "         failed: %s\n", half[2] }' "$RESULTS/summary"
[ "$fail" -eq 0 ] && echo "  all runs green" || echo "  some runs failed (outputs in $RESULTS)"
exit "$fail"
