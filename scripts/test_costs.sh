#!/usr/bin/env bash
# Writes scripts/test_costs.txt, the test times a fresh tree starts from (scripts/test.sh), from the
# times CTest kept in a tree that has run the whole set: every test of 3 s or more, longest first.
# A fresh tree has no times of its own, and CTest starts a test it has no time for only after every
# test it has one for: a long program left out of the list holds the end of a cold CI run alone.
# Usage: scripts/test_costs.sh [<build dir>]   (default build/test)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
COSTS="${1:-$ROOT/build/test}/Testing/Temporary/CTestCostData.txt"
[ -s "$COSTS" ] || { echo "no CTest times in $COSTS" >&2; exit 1; }
awk '/^---/ { exit } NF == 3 && $3 >= 3 { printf "%s 1 %s\n", $1, $3 }' "$COSTS" | sort -k3,3 -gr \
    > "$ROOT/scripts/test_costs.txt.new"
mv "$ROOT/scripts/test_costs.txt.new" "$ROOT/scripts/test_costs.txt"
echo "$(wc -l < "$ROOT/scripts/test_costs.txt") test times written to scripts/test_costs.txt"
