#!/usr/bin/env bash
# Builds every fuzzer with clang in its own build folder and runs each one for the given
# number of seconds, starting from its seed corpus. Exits non-zero on the first finding;
# the crashing input is left in <build>/artifacts/.
#
#   fuzz/run.sh <seconds-per-fuzzer> [fuzzer-name...]
#
# The build folder is build-fuzz in the repository unless DRAVEL_FUZZ_BUILD_DIR names
# another; DRAVEL_FUZZ_JOBS sets the build parallelism (default 4).

set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
    echo "usage: $0 <seconds-per-fuzzer> [fuzzer-name...]" >&2
    exit 2
fi

seconds=$1
shift
only=("$@")

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DRAVEL_FUZZ_BUILD_DIR:-$repo/build-fuzz}
jobs=${DRAVEL_FUZZ_JOBS:-4}

for tool in clang clang++; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed (Debian package clang)" >&2; exit 2; }
done

cmake -S "$repo/fuzz" -B "$build" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_FUZZ=ON >/dev/null
cmake --build "$build" --target dravel_fuzzers -j "$jobs"

manifest="$build/fuzzers.txt"
[[ -s $manifest ]] || { echo "$0: no fuzzers were built" >&2; exit 1; }

mkdir -p "$build/corpus" "$build/artifacts"
ran=0

while read -r name binary timeout seeds; do
    if [[ ${#only[@]} -gt 0 && ! " ${only[*]} " =~ " $name " ]]; then
        continue
    fi

    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    log="$build/$name.log"
    echo "== $name: ${seconds}s, at most ${timeout}s per input (log: $log)"

    # New inputs go to the first folder; the seeds are only read.
    if ! "$binary" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -malloc_limit_mb=64 \
                   -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
                   "$corpus" "$seeds" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$0: $name found a problem; see $build/artifacts/" >&2
        exit 1
    fi

    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|^Done ' "$log" || true
    ran=$((ran + 1))
done <"$manifest"

if [[ $ran -eq 0 ]]; then
    echo "$0: no fuzzer matched: ${only[*]}" >&2
    exit 1
fi

echo "$ran fuzzer(s) ran ${seconds}s each without a finding"
