#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
# VYRA_TSAN=1: a ThreadSanitizer tree in build/tsan instead (VYRA_DIRS limits its folders).
if [ "${VYRA_TSAN:-0}" = 1 ]; then
    BUILD="${BUILD_DIR:-$ROOT/build/tsan}"
    configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_TSAN=ON -DVYRA_SANITIZE=OFF \
                    -DVYRA_DIRS="${VYRA_DIRS:-}"
else
    BUILD="${BUILD_DIR:-$ROOT/build/test}"
    configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON -DVYRA_BENCH=ON
fi
cmake --build "$BUILD" -j "$(jobs)"
"$ROOT/scripts/check_exports.sh" "$BUILD"
cd "$BUILD"
ctest --output-on-failure -j "$(jobs)" --timeout 300 "$@"
