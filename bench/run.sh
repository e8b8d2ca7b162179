#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them:
#
#   bash bench/run.sh [build-folder]        (default: build-bench beside this folder)
#
# Prints each benchmark's figures and the ratios against their targets; exits non-zero
# when a benchmark fails or a target is missed. Extra Google Benchmark flags can be given
# in BENCHMARK_FLAGS, e.g. BENCHMARK_FLAGS=--benchmark_format=json; a filter leaves the
# ratios it skips unmeasured, which counts as a miss.

set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-bench}"
jobs="${JOBS:-4}"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" --target dravel_benchmarks -j "$jobs"

status=0
# shellcheck disable=SC2086
for bench in dravel_install_state_bench dravel_install_bench; do
    echo
    echo "=== $bench"
    "$build/bench/$bench" ${BENCHMARK_FLAGS:-} || status=1
done

echo
if [ "$status" -eq 0 ]; then
    echo "All benchmark targets met."
else
    echo "A benchmark failed or missed its target (see above)."
fi
exit "$status"
