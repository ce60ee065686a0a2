#!/usr/bin/env bash
# Builds and runs the tests labelled "nightly" in the sanitizer tree (build/test): cases too long
# for every run, which skip themselves unless VYRA_NIGHTLY=1 (set here). Then the threaded audio
# folders' tests under ThreadSanitizer (build/tsan; VYRA_NIGHTLY_TSAN=0 leaves that stage out):
# too long a build for every CI run on two cores.
# Usage: scripts/nightly.sh [CTest arguments...]
#   VYRA_NIGHTLY_JOBS  threads a nightly case may use (default: the case's own choice)
#   VYRA_BUILD_JOBS    compile jobs (default: every core)
# Only the programs the nightly tests run are built. Each stage prints its wall and CPU time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
BUILD="${BUILD_DIR:-$ROOT/build/test}"
stage_begin configure
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON
stage_end

# The programs behind the nightly tests, by the build tree's own list of them.
mapfile -t targets < <(ctest --test-dir "$BUILD" -L nightly --show-only=json-v1 |
    jq -r '.tests[].command[0] // empty' | xargs -r -n1 basename | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no test is labelled nightly" >&2
    exit 1
fi
echo "nightly programs: ${targets[*]}"
build_timed "$BUILD" -j "${VYRA_BUILD_JOBS:-$(jobs)}" --target "${targets[@]}"

stage_begin nightly
export VYRA_NIGHTLY=1
rc=0
ctest --test-dir "$BUILD" -L nightly --output-on-failure --verbose "$@" || rc=$?
stage_end

if [ "${VYRA_NIGHTLY_TSAN:-1}" = 1 ]; then
    # Every report is a failure of its test program (the tree's default halt_on_error=0 keeps
    # the program running to its end, and ThreadSanitizer's exit code then fails it).
    VYRA_TSAN=1 VYRA_DIRS="$AUDIO_TSAN_DIRS" bash "$ROOT/scripts/test.sh" -R '^audio_' || rc=$?
fi
exit $rc
