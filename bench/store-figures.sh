#!/usr/bin/env bash
# The store's figures of live play, from a Release build of runtime_bench
# (build/release-bench): commits per decision, the store's saves per decision
# against one commit of one row, live play over SQLite against live play in
# memory, and the saves at 10,000 decisions (median, p99, p99.9). With strace
# installed, a second run of the 10,000-decision saves is traced for fsync and
# fdatasync, and the syncs inside saves are counted apart from those made
# while the player reads.
#
#   bench/store-figures.sh [--decisions=N] [--runs=N]
set -euo pipefail
cd "$(dirname "$0")/.."

decisions=10000
runs=1
for arg in "$@"; do
  case "$arg" in
    --decisions=*) decisions="${arg#*=}" ;;
    --runs=*) runs="${arg#*=}" ;;
    *) echo "usage: $0 [--decisions=N] [--runs=N]" >&2; exit 2 ;;
  esac
done

build=build/release-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_TESTS=OFF -DKORVALE_UI=OFF \
  -DKORVALE_BENCH=ON > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target runtime_bench > "$build.build.log" 2>&1 ||
  { tail -40 "$build.build.log"; exit 1; }
bench="$build/bench/runtime_bench"

for run in $(seq 1 "$runs"); do
  echo "== run $run of $runs"
  "$bench" --decisions="$decisions" \
    --benchmark_filter='BM_LivePlay/|BM_LivePlaySqlite|BM_OneRowCommit|BM_SaveEvent/10000' \
    2>/dev/null | grep -E '^(live play|ratio|save at)'
done

if command -v strace > /dev/null; then
  trace=$(mktemp)
  trap 'rm -f "$trace"' EXIT
  strace -f -e trace=fsync,fdatasync,write -e signal=none -o "$trace" \
    "$bench" --mark-saves --benchmark_filter='BM_SaveEvent/10000' > /dev/null 2>&1
  awk '
    /write\(-1, "save begins"/ { inside = 1; saves++; next }
    /write\(-1, "save ends"/ { inside = 0; next }
    /fsync\(|fdatasync\(/ { if (inside) during++; else between++ }
    END {
      printf "syscall trace of %d saves at 10000 decisions: %d fsync/fdatasync inside saves, %d while the player reads\n", saves, during, between
    }' "$trace"
else
  echo "strace is not installed (scripts/install-deps.sh test): no syscall trace"
fi
