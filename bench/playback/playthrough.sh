#!/usr/bin/env bash
# Cost of playing the built-in list through in the real main window, and a leak check:
#  1. the silent output (no sound card needed): CPU per minute of playing, peak memory;
#  2. FluidSynth into a private PulseAudio server's null sink, against the fluidsynth program
#     playing the same files through the same server for the same time;
#  3. valgrind's leak check over a short play-through (each track left after one second).
# SECONDS_PER_TRACK (default 20; 0 plays every track to its end) bounds runs 1 and 2.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${JUKEBOX_BUILD:-$root/build}
per_track=${SECONDS_PER_TRACK:-20}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_playthrough jukebox jukebox_melodies >/dev/null
bench="$build/bench/playback/bench_playthrough"
export QT_QPA_PLATFORM=offscreen

files=()
for name in odetojoy greensle furelise canon turkish mountain minuet scarboro entertai saints; do
    files+=("$build/MIDI/$name.mid")
done
soundfont=/usr/share/sounds/sf2/default-GM.sf2

echo "== silent output, ${per_track}s per track (0: whole tracks)"
"$bench" --seconds-per-track "$per_track" 2>/dev/null

echo "== FluidSynth into a PulseAudio null sink"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/audio.sh" <<AUDIO
#!/usr/bin/env bash
set -euo pipefail
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \\
    -L module-native-protocol-unix -L module-null-sink >"$work/pulse.log" 2>&1 &
pulse=\$!
for _ in \$(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
out=\$("$bench" --audio --seconds-per-track "$per_track" 2>"$work/bench.log")
echo "jukebox:    \$out"
played=\$(sed -n 's/.*played_s=\([0-9.]*\).*/\1/p' <<<"\$out")
# fluidsynth plays the same files in the same order for as long as the jukebox played.
/usr/bin/time -f "%U %S %M" -o "$work/fs.time" timeout -s INT "\$played" \\
    fluidsynth -ni -q -a pulseaudio "$soundfont" ${files[*]} >/dev/null 2>&1 || true
# time puts a line about the exit status (the timeout's interrupt) before its figures.
read -r user sys rss < <(tail -n 1 "$work/fs.time")
awk -v u="\$user" -v s="\$sys" -v p="\$played" -v r="\$rss" \\
    'BEGIN { printf "fluidsynth: played_s=%.1f cpu_user_s=%.2f cpu_sys_s=%.2f cpu_s_per_min=%.3f maxrss_kb=%d\n", p, u, s, (u + s) / (p / 60), r }'
kill \$pulse
wait \$pulse 2>/dev/null || true
AUDIO
chmod +x "$work/audio.sh"
HOME="$work" XDG_RUNTIME_DIR="$work" "$work/audio.sh"

echo "== leak check: valgrind over a play-through of 1 s per track (silent output)"
valgrind --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3 \
    --suppressions="$root/bench/playback/libinstpatch.supp" "$bench" --seconds-per-track 1 2>"$work/valgrind.log" || {
    status=$?
    grep -E "definitely lost|indirectly lost|ERROR SUMMARY" "$work/valgrind.log"
    exit $status
}
grep -E "definitely lost|indirectly lost|possibly lost|still reachable|ERROR SUMMARY|no leaks" "$work/valgrind.log" \
    | sed 's/^==[0-9]*== *//'
