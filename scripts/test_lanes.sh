#!/usr/bin/env bash
# test_lanes.sh [--beside <command>] <N> <CTest options...> -- [CTest arguments...]
# Runs the CTest set of the tree it is started in (scripts/test.sh starts it in the tree's folder,
# inside the tests' session) as three lanes, and reports them as one run: one summary line, one
# list of failed tests, one exit code, and the tree's own logs and cost data hold every lane's
# tests (scripts/failed_tests.sh and the next run's order read them).
#   e2e     the end-to-end programs (label e2e), from the start: up to N = 16 in lanes of one test
#           at a time (one lane below N = 4, else two), joined by the longest other tests until
#           every lane holds about the same time; above, one lane of ceil(N/8) at once;
#   rest    every other test, N - ceil(N/8) at once, beside the e2e lanes;
#   serial  the RUN_SERIAL tests, alone once both lanes are over (the two lanes' CTests do not
#           see each other's tests, so a serial test in either would run beside the other lane).
# N test programs run at once, as in one CTest run of -j N. In one run each e2e program takes two
# of CTest's N slots, and CTest starts a test only once all its slots are free: the smaller tests
# took every slot that came free, so the e2e programs were left for the end, ran two by two, and
# the cores stood idle behind them. In a lane of their own they start at once and run beside the
# rest.
# --beside <command>: the e2e lanes start at once with the e2e programs alone (none of the other
# tests may be built yet), then <command> runs (bash -c; scripts/test.sh's build of the rest of the
# tree), and the rest and serial lanes only once it has succeeded; the longest other tests then
# stay in the rest. The e2e programs mostly wait on the program they drive: on a fresh tree the
# compile fills the cores they leave idle. When <command> fails the e2e lanes are ended and the
# run fails with its exit code.
# The CTest options go to every lane (output, time-out); the CTest arguments after "--" choose
# among the tests (-R, -L) and go to every lane too; -E and -LE of one's own cannot be combined
# with the lanes' own (scripts/test.sh runs one CTest then).
set -euo pipefail

# The whole script is read before it runs: a checkout that changes it during a run does not
# change what this run does.
main() {
    BESIDE=""
    if [ "${1:-}" = "--beside" ]; then
        BESIDE="$2"
        shift 2
    fi
    N="$1"
    shift
    OPTS=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        OPTS+=("$1")
        shift
    done
    [ $# -eq 0 ] || shift
    ARGS=("$@")
    BUILD="$(pwd)"
    TMP_DIR="$BUILD/Testing/Temporary"
    COSTS="$TMP_DIR/CTestCostData.txt"
    LANES="$BUILD/Testing/lanes"
    mkdir -p "$TMP_DIR"

    E2E_AT_ONCE=$(( (N + 7) / 8 ))
    REST_JOBS=$(( N - E2E_AT_ONCE ))
    [ "$REST_JOBS" -ge 1 ] || REST_JOBS=1
    # An e2e program mostly waits on the program it drives, its services, its X and sound servers
    # and the room-device peer: alone on two cores each kept 0.15 to 0.55 of a core busy, and one
    # at a time the lane's 652 s there were balanced only by moving long tests out of the rest. On
    # machines of two to eight cores (N 4 to 16) two e2e lanes run beside the rest's jobs, each one
    # test at a time, the longest other tests joining them until every lane holds about the same
    # time; each e2e program has its own network, display, sound server, folders and bus, so two
    # at once do not meet (two at once took 335 s of those 652 on two cores).
    E2E_SUBLANES=0
    if [ "$N" -lt 4 ]; then
        E2E_SUBLANES=1
    elif [ "$N" -le 16 ]; then
        E2E_SUBLANES=2
        E2E_AT_ONCE=2
    fi

    # The lanes' tests (scripts/test_lanes.py) among those chosen, by the tree's latest times.
    lane_split() {
        ctest --show-only=json-v1 "${ARGS[@]}" "$@" 2>/dev/null |
            python3 "$(dirname "${BASH_SOURCE[0]}")/test_lanes.py" "$N" "$E2E_AT_ONCE" "$COSTS" \
                "$E2E_SUBLANES" "$REST_JOBS"
    }
    SERIAL="" EXTRA=""
    E2E_LANES=()
    # With a command beside, the e2e lanes are split among the e2e programs alone (so no serial
    # test and no other test to join them), and the serial tests are looked for once the command
    # has built them.
    pick_e2e=()
    [ -z "$BESIDE" ] || pick_e2e=(-L '^e2e$')
    while IFS=$'\t' read -r lane regex; do
        case "$lane" in
        serial) SERIAL="$regex" ;;
        extra) EXTRA="$regex" ;;
        e2e) [ -z "$regex" ] || E2E_LANES+=("$regex") ;;
        esac
    done < <(lane_split "${pick_e2e[@]}")
    # An e2e lane: its e2e programs and the tests that joined it, one after another in a lane of
    # one test at a time (CTest gives a test at most the lane's level), else E2E_AT_ONCE e2e
    # programs at once (each takes two of the lane's slots). Without e2e programs among those
    # chosen, one lane looks for them as before.
    E2E_LANE_JOBS=$(( 2 * E2E_AT_ONCE ))
    [ "$E2E_SUBLANES" -eq 0 ] || E2E_LANE_JOBS=1
    [ "${#E2E_LANES[@]}" -gt 0 ] || E2E_LANES=("")

    # A lane other than the tree's own runs in a folder of its own whose test file names the tree:
    # CTest writes its logs and cost data where it is started, so two CTests in one folder would
    # write over each other. Each starts from the tree's latest test times (longest first).
    lane_dir() {
        local dir="$LANES/$1"
        mkdir -p "$dir/Testing/Temporary"
        printf 'subdirs("%s")\n' "$BUILD" > "$dir/CTestTestfile.cmake"
        rm -f "$dir/Testing/Temporary/LastTestsFailed.log" "$dir/Testing/Temporary/LastTest.log"
        if [ -f "$COSTS" ]; then
            cp "$COSTS" "$dir/Testing/Temporary/CTestCostData.txt"
            cp "$COSTS" "$dir/Testing/Temporary/CTestCostData.seed"
        else
            rm -f "$dir/Testing/Temporary/CTestCostData.txt" "$dir/Testing/Temporary/CTestCostData.seed"
        fi
        echo "$dir"
    }

    # This run's failed list is the lanes' alone (CTest keeps an old list when a run passes).
    rm -f "$TMP_DIR/LastTestsFailed.log"
    E2E_DIRS=() E2E_PIDS=() E2E_LOGS=()
    for i in "${!E2E_LANES[@]}"; do
        name=e2e
        [ "$i" -eq 0 ] || name="e2e_$(( i + 1 ))"
        pick=(-L '^e2e$')
        [ -z "${E2E_LANES[$i]}" ] || pick=(-R "${E2E_LANES[$i]}")
        dir="$(lane_dir "$name")"
        (cd "$dir" && exec ctest "${OPTS[@]}" "${ARGS[@]}" "${pick[@]}" -j "$E2E_LANE_JOBS") \
            > "$LANES/$name.log" 2>&1 &
        E2E_DIRS+=("$dir") E2E_PIDS+=($!) E2E_LOGS+=("$LANES/$name.log")
    done
    if [ -n "$BESIDE" ]; then
        echo "== ${#E2E_LANES[@]} e2e lane(s) started ($E2E_AT_ONCE e2e program(s) at a time; their output below when they end); the command beside them runs now"
        beside_rc=0
        bash -c "$BESIDE" || beside_rc=$?
        if [ "$beside_rc" -ne 0 ]; then
            echo "== the command beside the e2e lanes failed (exit $beside_rc): the e2e lanes are ended"
            for pid in "${E2E_PIDS[@]}"; do
                kill -TERM "$pid" 2>/dev/null || true
            done
            wait || true
            exit "$beside_rc"
        fi
        while IFS=$'\t' read -r lane regex; do
            [ "$lane" != serial ] || SERIAL="$regex"
        done < <(lane_split)
        # The e2e lanes may be over by now (on a fresh tree the compile takes longer than they do):
        # their slots go to the rest then. Alone at N - 1 at once the rest left two cores a third to
        # three quarters idle for minutes (the longest of its tests wait on real-time roads, servers and X displays).
        running=0
        for pid in "${E2E_PIDS[@]}"; do
            ! kill -0 "$pid" 2>/dev/null || running=1
        done
        [ "$running" = 1 ] || REST_JOBS=$(( N + 1 ))
    fi
    # The rest lane leaves out the serial tests and those that joined the e2e lanes.
    EXCLUDE=()
    # (grep finds no line when neither lane has a test: no reason to end the run.)
    LEAVE="$(printf '%s\n' "$SERIAL" "$EXTRA" | { grep -v '^$' || true; } | paste -sd '|' -)"
    [ -z "$LEAVE" ] || EXCLUDE=(-E "$LEAVE")
    # pipefail gives CTest's own exit code through tee.
    rest_rc=0
    echo "== tests in lanes: ${#E2E_LANES[@]} e2e lane(s) ($E2E_AT_ONCE e2e program(s) at a time${EXTRA:+, and $(grep -o "|" <<< "$EXTRA|" | wc -l) other tests}; their output below when they end) beside the rest ($REST_JOBS at once)${SERIAL:+, then the serial tests alone}"
    ctest "${OPTS[@]}" "${ARGS[@]}" -LE '^e2e$' "${EXCLUDE[@]}" -j "$REST_JOBS" 2>&1 | tee "$LANES/rest.log" ||
        rest_rc=$?
    e2e_rc=0
    for i in "${!E2E_PIDS[@]}"; do
        rc=0
        wait "${E2E_PIDS[$i]}" || rc=$?
        [ "$rc" -eq 0 ] || e2e_rc=$rc
        echo
        echo "== lane $(basename "${E2E_DIRS[$i]}"): exit $rc"
        cat "${E2E_LOGS[$i]}"
    done
    serial_rc=0
    : > "$LANES/serial.log"
    if [ -n "$SERIAL" ]; then
        SERIAL_DIR="$(lane_dir serial)"
        echo
        echo "== lane serial"
        (cd "$SERIAL_DIR" && exec ctest "${OPTS[@]}" "${ARGS[@]}" -R "$SERIAL" -j 1) 2>&1 | tee "$LANES/serial.log" ||
            serial_rc=$?
    fi

    # The tree's logs and cost data take in the other lanes': a lane's times are those that changed
    # from the times it started from, its failed tests are added to the tree's. A CTest of one job
    # at a time does not read the times it starts from: it averages a test's new time with zero
    # for each earlier run. Such a lane's average is made again from the earlier one (<jobs> 1).
    merge_lane() {
        local dir="$1/Testing/Temporary" jobs="$2"
        if [ -f "$dir/LastTest.log" ]; then
            cat "$dir/LastTest.log" >> "$TMP_DIR/LastTest.log"
        fi
        if [ -s "$dir/LastTestsFailed.log" ]; then
            cat "$dir/LastTestsFailed.log" >> "$TMP_DIR/LastTestsFailed.log"
        fi
        [ -f "$dir/CTestCostData.txt" ] || return 0
        [ -f "$dir/CTestCostData.seed" ] || : > "$dir/CTestCostData.seed"
        [ -f "$COSTS" ] || : > "$COSTS"
        awk -v seedf="$dir/CTestCostData.seed" -v lanef="$dir/CTestCostData.txt" -v treef="$COSTS" -v jobs="$jobs" '
            # No test runs for an hour (every time-out is shorter): a longer average is a
            # damaged entry, dropped so that the test is timed afresh.
            function sane(line,   v) {
                split(line, v, " ")
                return v[3] + 0 <= 3600
            }
            function read(f, into, fails,   line, after) {
                after = 0
                while ((getline line < f) > 0) {
                    if (line == "---") { after = 1; continue }
                    split(line, w, " ")
                    if (after) fails[w[1]] = 1; else into[w[1]] = line
                }
                close(f)
            }
            BEGIN {
                read(seedf, seed, seedfails); read(lanef, lane, failed)
                for (n in lane) {
                    if (!(n in seed)) continue
                    if (seed[n] == lane[n]) { delete lane[n]; continue }
                    split(seed[n], was, " "); split(lane[n], now, " ")
                    # Only a time that reads as averaged with zeros is made again: where such a
                    # CTest did read the times (its average lies near the earlier one) adding the
                    # earlier average once more doubled the time on every run.
                    if (jobs == 1 && now[2] == was[2] + 1 && now[3] < 0.75 * was[3])
                        lane[n] = sprintf("%s %d %g", n, now[2], now[3] + was[3] * was[2] / now[2])
                }
                after = 0
                while ((getline line < treef) > 0) {
                    if (line == "---") { after = 1; continue }
                    split(line, w, " ")
                    if (after) { failed[w[1]] = 1; continue }
                    if (w[1] in lane) { line = lane[w[1]]; delete lane[w[1]] }
                    if (sane(line)) print line
                }
                for (n in lane) if (sane(lane[n])) print lane[n]
                print "---"
                for (n in failed) print n
            }' > "$COSTS.new"
        mv "$COSTS.new" "$COSTS"
    }
    for dir in "${E2E_DIRS[@]}"; do
        merge_lane "$dir" "$E2E_LANE_JOBS"
    done
    [ -z "$SERIAL" ] || merge_lane "$SERIAL_DIR" 1

    # One summary for the three lanes, in CTest's own words (scripts/stress_tests.sh reads them).
    echo
    echo "== all lanes:"
    awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+/ { failed += $4; total += $9 }
    /^The following tests FAILED:/ { inlist = 1; next }
    inlist && /^[[:space:]]+[0-9]+ - / { list[++n] = $0; next }
    { inlist = 0 }
    END {
        if (total == 0) { print "No tests were found!!!"; exit }
        pct = (total - failed) * 100.0 / total
        if (failed > 0 && pct > 99) pct = 99
        printf "%d%% tests passed, %d tests failed out of %d\n", int(pct + 0.5), failed, total
        if (n > 0) {
            print ""
            print "The following tests FAILED:"
            for (i = 1; i <= n; i++) print list[i]
        }
    }' "$LANES/rest.log" "${E2E_LOGS[@]}" "$LANES/serial.log"
    for rc in "$rest_rc" "$e2e_rc" "$serial_rc"; do
        [ "$rc" -eq 0 ] || exit "$rc"
    done
    exit 0
}
main "$@"
