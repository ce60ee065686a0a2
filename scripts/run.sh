#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the client as a user meets it: the
# Corvalink program on the user's display. The program boots the signed boot list of its
# configuration folder (build/release/bin/config, signed for this build tree) through the SDK,
# shows the consent window on its first start and then the code page. It keeps its settings beside
# itself (build/release/bin) and its log under ~/.local/state/Corvalink/log.
#
# Without a display ($DISPLAY and $WAYLAND_DISPLAY both empty) it says so and boots the services
# alone: vyra_boot_run boots the installed boot list (build/release/etc), lists the running
# services and their bus tasks, and stops on Ctrl-C. Arguments go to vyra_boot_run then (e.g.
# --seconds 5); the services write below build/release/run unless --storage says otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_deps
BUILD="${BUILD_DIR:-$ROOT/build/release}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVYRA_SANITIZE=OFF -DVYRA_TESTS=OFF
cmake --build "$BUILD" -j "$(build_jobs)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): the Corvalink window cannot show; booting the services alone."
    exec "$BUILD/bin/vyra_boot_run" --storage "$BUILD/run" "$@"
fi
exec "$BUILD/bin/Corvalink"
