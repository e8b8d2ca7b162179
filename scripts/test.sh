#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit
# tests, the whole-program tests under Xvfb and a short fuzzing run.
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

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

fuzz_seconds=${DRAVEL_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
    DRAVEL_FUZZ_BUILD_DIR="$build-fuzz" DRAVEL_FUZZ_JOBS="$jobs" bash "$repo/fuzz/run.sh" "$fuzz_seconds"
fi
