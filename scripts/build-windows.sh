#!/usr/bin/env bash
# Builds the Windows installer: one self-contained 64-bit mv_installer.exe, cross-built
# on Debian 12 with mingw-w64 from the same sources and CMakeLists.txt as the Linux build.
#
#   bash scripts/build-windows.sh [--test-tools] [BUILD_DIR]     (as root)
#
# BUILD_DIR defaults to build-windows; the executable is then
# build-windows/mv_installer_artefacts/Release/mv_installer.exe.
# --test-tools also installs what the tests in tests/wine/ run it with (Wine, Xvfb, ...).
# DRAVEL_JOBS sets the number of parallel compile jobs (default: all cores).
#
# Steps: install the Debian packages that are missing (scripts/install-packages.sh), cross-build static libpng and
# libjpeg if the build folder has none yet (scripts/cross-deps.sh), configure with
# cmake/mingw-w64-x86_64.cmake and build the target mv_installer.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

test_tools=0
if [ "${1:-}" = "--test-tools" ]; then
    test_tools=1
    shift
fi

build=$(realpath -m "${1:-$repo/build-windows}")
jobs=${DRAVEL_JOBS:-$(nproc)}

packages=(dpkg-dev libz-mingw-w64-dev librsvg2-bin)
if [ "$test_tools" -eq 1 ]; then
    packages+=(wine wine64 binutils-mingw-w64-x86-64)
fi
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

DRAVEL_JOBS="$jobs" bash "$repo/scripts/cross-deps.sh" "$build"

cmake -S "$repo" -B "$build" \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      -DDRAVEL_WINDOWS_DEPS_PREFIX="$build/deps/prefix"
cmake --build "$build" --target mv_installer -j "$jobs"

exe="$build/mv_installer_artefacts/Release/mv_installer.exe"
[ -f "$exe" ] || { echo "build-windows: $exe was not made" >&2; exit 1; }
echo "build-windows: $exe"
