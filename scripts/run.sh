#!/usr/bin/env bash
# Installs what is needed, builds the installer and starts it.
#
#   bash scripts/run.sh             (as root on Debian 12)
#
# With a display it opens the window as usual and works on the real folders.
# Without one it starts the installer on a virtual display against a scratch
# system root under the build folder, saves a screenshot of its window, prints
# where, and closes it.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DRAVEL_BUILD_DIR:-$repo/build-release}

bash "$repo/scripts/install-packages.sh"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" --target mv_installer -j "$(nproc)"
app="$build/mv_installer_artefacts/Release/mv_installer"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$app"
fi

source "$repo/tests/whole_program/lib.sh"
program_setup "$app" "$build" run
start_app
screenshot mv_installer
close_app_and_expect_exit_code_0
