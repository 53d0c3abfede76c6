#!/usr/bin/env bash
# Measures how fast each fuzz target runs: builds them as scripts/fuzz.sh
# does (clang, build/fuzz), then runs each for SECONDS (default 60), one job,
# from a copy of its seeds, and prints the inputs run per second. A benchmark
# to read, not a test: it fails only when a target finds a fault.
#
#   scripts/fuzz-rates.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz
mkdir -p build
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVALE_FUZZ=ON \
    -DKORVALE_TESTS=OFF -DKORVALE_UI=OFF -DKORVALE_BENCH=OFF > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target script_fuzzer record_fuzzer > /dev/null

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d "${TMPDIR:-/tmp}/korvale-fuzz-rates.XXXXXX")
trap 'rm -rf "$work"' EXIT

rate() {
  local target=$1
  shift
  mkdir -p "$work/$target"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/$target-" \
    "$work/$target" "$@" > "$work/$target.log" 2>&1 ||
    { tail -40 "$work/$target.log"; echo "$target: stopped on a finding"; exit 1; }
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/$target.log")
  printf '%-14s %9s runs in %4s s: %7s per second (seeds loaded: %s)\n' "$target" "$runs" \
    "${time:-$seconds}" "$(( runs / ${time:-$seconds} ))" \
    "$(grep -c '^#[0-9]*.*INITED' "$work/$target.log" || true)"
}

rate script_fuzzer fuzz/seeds/script tests/fixtures resources/en.lproj resources/ru.lproj
rate record_fuzzer fuzz/seeds/record
