#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the system as far as it is built:
# until the client program exists, vyra_boot_run boots the installed boot list (build/release/etc,
# signed for this build tree) through the boot library, lists the running services and their bus
# tasks, and stops on Ctrl-C. Arguments go to vyra_boot_run (e.g. --seconds 5); the services
# write below build/release/run unless --storage says otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
BUILD="${BUILD_DIR:-$ROOT/build/release}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVYRA_SANITIZE=OFF -DVYRA_TESTS=OFF
cmake --build "$BUILD" -j "$(jobs)"
exec "$BUILD/bin/vyra_boot_run" --storage "$BUILD/run" "$@"
