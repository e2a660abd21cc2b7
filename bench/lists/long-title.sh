#!/usr/bin/env bash
# A list file whose first title is SIZE MiB (default 1024): the jukebox's start until the main window
# shows, its peak memory, and a Save of the title, against `cat` and `dd` (into one buffer) reading the
# same file in the same run.
# Usage: bench/lists/long-title.sh [build folder] [SIZE in MiB]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
mib=${2:-1024}
cmake --build "$build" --target bench_long_title >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/MIDI"
cp "$build/MIDI/odetojoy.mid" "$work/MIDI/"
list="$work/MIDI/mylist.txt"
{ head -c "$((mib * 1024 * 1024))" /dev/zero | tr '\0' 'x'; printf '\r\nodetojoy.mid\r\n\r\n'; } >"$list"
echo "list file: one title of $mib MiB, $(stat -c %s "$list") bytes"

sync
cat "$list" >/dev/null # the page cache warm for both sides
start=$(date +%s%N)
cat "$list" >/dev/null
end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "cat of the file: %.3f s\n", ns / 1e9 }'
# The same read into one buffer of the file's size, as the jukebox reads it (memory touched included).
size=$(stat -c %s "$list")
start=$(date +%s%N)
dd if="$list" of=/dev/null bs="$size" count=1 iflag=fullblock 2>/dev/null
end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "dd of the file into one buffer: %.3f s\n", ns / 1e9 }'

QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$build/bench/lists/bench_long_title" "$work" 2>"$work/time.txt"
grep -E "Elapsed|Maximum resident" "$work/time.txt"
cmp -s "$list" "$work/MIDI/saved.txt" &&
    echo "saved title: byte for byte the same"
