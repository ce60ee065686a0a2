#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the client as far as it is built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
BUILD="${BUILD_DIR:-$ROOT/build/release}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVYRA_SANITIZE=OFF -DVYRA_TESTS=OFF
cmake --build "$BUILD" -j "$(jobs)"
echo "Built libraries:"
ls "$BUILD/lib" | sed 's/^/  /'
echo "The client program is not built yet; the libraries above are."
