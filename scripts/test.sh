#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit
# tests, the whole-program tests under Xvfb, the cross-built Windows executable
# under Wine and a short fuzzing run.
#
#   bash scripts/test.sh            (as root on Debian 12)
#
# DRAVEL_BUILD_DIR picks the build folder (default: build); DRAVEL_FUZZ_SECONDS
# how long each fuzzer runs (default 30, 0 skips fuzzing).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DRAVEL_BUILD_DIR:-$repo/build}
jobs=$(nproc)

bash "$repo/scripts/install-packages.sh"

# The Windows executable, cross-built with mingw-w64, for the tests that read its
# resources and run it under Wine (tests/wine/); tests/CMakeLists.txt takes it from
# DRAVEL_WINDOWS_EXE.
windows_build=${DRAVEL_WINDOWS_BUILD_DIR:-$repo/build-windows}
DRAVEL_JOBS="$jobs" bash "$repo/scripts/build-windows.sh" --test-tools "$windows_build"
export DRAVEL_WINDOWS_EXE="$windows_build/mv_installer_artefacts/Release/mv_installer.exe"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

fuzz_seconds=${DRAVEL_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
    DRAVEL_FUZZ_BUILD_DIR="$build-fuzz" DRAVEL_FUZZ_JOBS="$jobs" bash "$repo/fuzz/run.sh" "$fuzz_seconds"
fi
