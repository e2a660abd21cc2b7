#!/usr/bin/env bash
# midirender --out-dir (several songs at once, one a core) and the main window's "Export to audio..."
# (bench_window_export: from the press of Export to the last file written, on a play list of the same
# files) against fluidsynth -ni -F run one file after another, on the same files, SoundFont and format
# (FLAC), in one run; then midirender's wall time at 1, 2, 4, 8 and every core (--jobs), to show how it
# scales.
#   bench/export/scaling.sh [BUILD_DIR]
# JUKEBOX_BENCH_SOUNDFONT picks the SoundFont (default TimGM6mb), JUKEBOX_BENCH_JOBS the job counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tool="$build/tools/midirender/midirender"
soundfont=${JUKEBOX_BENCH_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
cores=$(nproc)
cmake --build "$build" --target midirender jukebox_melodies >/dev/null
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed: run scripts/setup" >&2; exit 1; }

# The ten built-in melodies, then the real files of the test packages.
mapfile -t files < <({
    find "$build/MIDI" -maxdepth 1 -iname '*.mid' | sort
    find /usr/share/games/openttd/baseset/openmsx /usr/share/kobo-deluxe -maxdepth 1 -iname '*.mid' 2>/dev/null | sort
})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

echo "load before: $(uptime | sed 's/.*load average: //')"
start=$(date +%s%N)
i=0
for f in "${files[@]}"; do
    fluidsynth -ni -q -T flac -F "$work/fs-$i.flac" -r 44100 "$soundfont" "$f" >/dev/null 2>&1
    i=$((i + 1))
done
theirs=$(ms_since "$start")
seconds=0
for f in "$work"/fs-*.flac; do
    seconds=$((seconds + $(metaflac --show-total-samples "$f") / 44100))
done
rm -f "$work"/fs-*.flac
echo "${#files[@]} files (the ten melodies and the test packages' real files), $seconds s of audio," \
    "SoundFont $(basename "$soundfont"), FLAC, $cores cores"
printf '  %-36s %7d ms\n' "fluidsynth -ni -F, one after another" "$theirs"

# The window's export, in a build with the windows; what it remembers stays in the scratch folder.
if cmake --build "$build" --target bench_window_export >/dev/null 2>&1; then
    mkdir -p "$work/window" "$work/xdg"
    line=$(QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/xdg/config" XDG_CACHE_HOME="$work/xdg/cache" \
        XDG_DATA_HOME="$work/xdg/data" "$build/bench/export/bench_window_export" "$soundfont" "$work/window" \
        "${files[@]}" 2>/dev/null | tail -n 1)
    rm -rf "$work/window"
    window=${line##*, }
    window=${window% ms}
    awk -v a="$window" -v t="$theirs" -v l="$line" \
        'BEGIN { printf "  %-36s %7d ms   %5.2fx faster than fluidsynth (%s)\n", "window: Export to audio...", a, t / a, l }'
fi

for jobs in ${JUKEBOX_BENCH_JOBS:-1 2 4 8 $cores}; do
    mkdir "$work/out-$jobs"
    start=$(date +%s%N)
    "$tool" --soundfont "$soundfont" --format flac --jobs "$jobs" --out-dir "$work/out-$jobs" "${files[@]}" >/dev/null
    ours=$(ms_since "$start")
    rm -rf "$work/out-$jobs"
    awk -v j="$jobs" -v a="$ours" -v t="$theirs" \
        'BEGIN { printf "  midirender --out-dir --jobs %-8d %7d ms   %5.2fx faster than fluidsynth\n", j, a, t / a }'
done
echo "load after: $(uptime | sed 's/.*load average: //')"
