#!/usr/bin/env bash
# midirender against FluidSynth's own file renderer (fluidsynth -ni -F) on the same SoundFont and the
# same MIDI files, in one run: wall time of each over all files, and midirender's as a fraction of
# fluidsynth's (below 1: midirender is faster). Sourced by bench/compare for its midirender section;
# runs on its own too:
#   bench/sequencer/compare-midirender.sh [BUILD_DIR]

compare_midirender() {
    local build=${1:-build}
    local tool="$build/tools/midirender/midirender"
    local soundfont=${JUKEBOX_BENCH_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
    [ -x "$tool" ] || { echo "midirender: not built in $build" >&2; return 1; }
    command -v fluidsynth >/dev/null || { echo "midirender: fluidsynth is not installed" >&2; return 1; }

    # The real files first, in their own order; the built-in melodies only fill up when there are
    # fewer (sorted together, a build folder whose path sorts first would take every place).
    local files=()
    # JUKEBOX_BENCH_RENDER_BUILTIN=1: the ten built-in melodies alone.
    mapfile -t files < <({
        [ "${JUKEBOX_BENCH_RENDER_BUILTIN:-0}" = 1 ] \
            || find /usr/share/games/openttd/baseset/openmsx /usr/share/kobo-deluxe -maxdepth 1 -iname '*.mid' \
                2>/dev/null | sort
        find "$build/MIDI" -maxdepth 1 -iname '*.mid' 2>/dev/null | sort
    } | head -n "${JUKEBOX_BENCH_RENDER_FILES:-6}")
    [ ${#files[@]} -gt 0 ] || { echo "midirender: no MIDI files to render" >&2; return 1; }

    local work
    work=$(mktemp -d)
    echo "load before: $(uptime | sed 's/.*load average: //')"
    local start ours one theirs f i=0
    start=$(date +%s%N)
    for f in "${files[@]}"; do
        "$tool" --soundfont "$soundfont" "$f" "$work/ours-$i.wav" || { rm -rf "$work"; return 1; }
        i=$((i + 1))
    done
    ours=$(( $(date +%s%N) - start ))
    # The same on one thread: what the rendering itself gains, apart from FluidSynth's threads.
    i=0
    start=$(date +%s%N)
    for f in "${files[@]}"; do
        "$tool" --jobs 1 --soundfont "$soundfont" "$f" "$work/one-$i.wav" || { rm -rf "$work"; return 1; }
        i=$((i + 1))
    done
    one=$(( $(date +%s%N) - start ))
    i=0
    start=$(date +%s%N)
    for f in "${files[@]}"; do
        fluidsynth -ni -q -F "$work/theirs-$i.wav" -r 44100 "$soundfont" "$f" >/dev/null 2>&1 \
            || { rm -rf "$work"; return 1; }
        i=$((i + 1))
    done
    theirs=$(( $(date +%s%N) - start ))
    local audio
    audio=$(du -cb "$work"/ours-*.wav | tail -n 1 | cut -f 1)
    echo "midirender: ${#files[@]} files, $((audio / 176400)) s of audio, SoundFont $(basename "$soundfont")"
    printf '  %s\n' "${files[@]}"
    echo "  midirender         $((ours / 1000000)) ms"
    echo "  midirender --jobs 1 $((one / 1000000)) ms"
    echo "  fluidsynth -ni -F  $((theirs / 1000000)) ms"
    awk -v a="$theirs" -v b="$ours" -v c="$one" 'BEGIN {
        printf "  midirender / fluidsynth: %.2f of its time (the aim: 0.80 or less); on one thread %.2f\n", b / a, c / a }'
    echo "load after: $(uptime | sed 's/.*load average: //')"
    local n
    for ((n = 0; n < ${#files[@]}; n++)); do
        cmp -s "$work/ours-$n.wav" "$work/one-$n.wav" || echo "  ${files[n]}: the threads' sound differs from one thread's"
    done
    rm -rf "$work"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    compare_midirender "$@"
fi
