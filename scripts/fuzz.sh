#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang in build/fuzz and runs each of them for
# SECONDS (default 60): script_fuzzer over story scripts, record_fuzzer over
# stored games. The corpora start from the fixtures, the bundled scripts and
# fuzz/seeds/, and grow in build/fuzz/corpus/. Stops with a non-zero status on
# the first crash, hang, leak or sanitizer report; the input that caused it is
# kept in build/fuzz/findings/.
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
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target script_fuzzer record_fuzzer

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/corpus/script" "$build/corpus/record" "$build/findings"

run() {
  local target=$1
  shift
  echo "== $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$@"
}

run script_fuzzer "$build/corpus/script" fuzz/seeds/script tests/fixtures \
  resources/en.lproj resources/ru.lproj
run record_fuzzer "$build/corpus/record" fuzz/seeds/record
