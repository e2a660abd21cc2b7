#!/usr/bin/env bash
# Reads and writes a list file of 100,000 tracks with the jukebox's list code, and times `cat` on the same
# file in the same run, so the two throughputs come from one machine in one state.
# Usage: bench/lists/compare.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target bench_lists >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list="$work/fulllist.txt"

awk 'BEGIN { for (i = 0; i < 100000; i++)
    printf "Track %06d In the Hall of the Mountain King\r\nt%06d.mid\r\n\r\n", i, i }' >"$list"
bytes=$(stat -c %s "$list")
echo "list file: 100000 tracks, $bytes bytes"

JUKEBOX_BENCH_LIST="$list" "$build/bench/lists/bench_lists" --benchmark_format=csv 2>/dev/null >"$work/bench.csv"
# Throughput from wall-clock time: a save waits for the disk, which CPU time would leave out.
awk -F, -v b="$bytes" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    { gsub(/"/, "", $1); ms = $col["real_time"]
      printf "%-14s %8.1f MB/s  (%.2f ms per file)\n", $1, b / (ms / 1e3) / 1e6, ms }' "$work/bench.csv"

cat "$list" >/dev/null # warm the page cache as the benchmark did
runs=50
start=$(date +%s%N)
for _ in $(seq "$runs"); do cat "$list" >/dev/null; done
end=$(date +%s%N)
awk -v b="$bytes" -v r="$runs" -v ns=$((end - start)) \
    'BEGIN { printf "%-14s %8.1f MB/s  (%.2f ms per file, process start included)\n", "cat", b * r / (ns / 1e9) / 1e6, ns / 1e6 / r }'
