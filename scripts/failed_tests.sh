#!/usr/bin/env bash
# failed_tests.sh [build dir] — what each failed test of the last CTest run said about its failure:
# the failed cases, each assertion with the lines that explain it, sanitizer reports, and the last
# case started (a crash or a time-out names no failed case). CI prints it last, where a cut log
# still shows it.
set -euo pipefail
LOG="${1:-build/test}/Testing/Temporary/LastTest.log"
[ -f "$LOG" ] || exit 0
awk '
function flush(   i, n) {
    if (name == "" || passed) { return }
    printf "--- %s (%s)\n", name, status
    n = 0
    for (i = 1; i <= count; i++) {
        if (n >= 80) { print "    [...]"; break }
        print "    " kept[i]
        n++
    }
    if (lastRun != "" && !sawFailedCase) { print "    last case started: " lastRun }
}
/^[0-9]+\/[0-9]+ Testing: / { name = $3; inOut = 0; passed = 0; count = 0; after = 0; lastRun = ""; sawFailedCase = 0; status = "failed"; next }
/^Output:$/ { inOut = 1; getline; next }
/^<end of output>$/ { inOut = 0; next }
inOut {
    line = $0
    if (line ~ /^\[ RUN      \] /) { lastRun = substr(line, 14) }
    if (line ~ /: Failure$/ || line ~ /^\[  FAILED  \] / || line ~ /ERROR: (Address|Leak|UndefinedBehavior|Thread)Sanitizer/ ||
        line ~ /runtime error:/ || line ~ /^SUMMARY: / || line ~ /[Ff]atal|Aborted|Segmentation/) {
        if (line ~ /^\[  FAILED  \] /) { sawFailedCase = 1 }
        kept[++count] = line
        after = (line ~ /: Failure$/ || line ~ /Sanitizer/ || line ~ /runtime error:/) ? 8 : 0
        next
    }
    if (after > 0) { kept[++count] = line; after--; }
    next
}
/^Test Passed\.$/ || /^Test Pass Reason:/ { passed = 1; next }
/^Test (Failed|Timeout)|^Test .*[Ff]ailed|^Test .*Exception/ { status = $0; next }
/^"[^"]+" time elapsed: / { flush(); name = "" }
' "$LOG"
