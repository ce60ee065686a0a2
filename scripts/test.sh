#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
BUILD="${BUILD_DIR:-$ROOT/build/test}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DVYRA_SANITIZE=ON -DVYRA_BENCH=ON
cmake --build "$BUILD" -j "$(jobs)"
"$ROOT/scripts/check_exports.sh" "$BUILD"
cd "$BUILD"
ctest --output-on-failure -j "$(jobs)" --timeout 300 "$@"
