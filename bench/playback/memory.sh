#!/usr/bin/env bash
# Memory of the sound path with the default SoundFont, against the fluidsynth program on the same
# files in the same run:
#  1. the program itself, window open, nothing played (resident after it has settled), and fluidsynth
#     with the same SoundFont loaded and nothing played, with and without its dynamic sample loading;
#  2. the real main window playing each built-in melody alone from a fresh start, and the ten through
#     one after another, into a private PulseAudio server's null sink (resident while playing);
#  3. fluidsynth playing each melody through the same server, with and without its dynamic sample
#     loading (peak resident);
#  4. offline: midirender against fluidsynth -F, with and without dynamic loading (peak resident).
# bench/playback/memory.sh [BUILD_DIR]; SECONDS_PER_TRACK (default 4) bounds each real-time play.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
per_track=${SECONDS_PER_TRACK:-4}
soundfont=$(realpath /usr/share/sounds/sf2/default-GM.sf2)
cmake --build "$build" --target jukebox bench_playthrough midirender jukebox_melodies >/dev/null
bench="$build/bench/playback/bench_playthrough"
export QT_QPA_PLATFORM=offscreen
names=(odetojoy greensle furelise canon turkish mountain minuet scarboro entertai saints)

work=$(mktemp -d)
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_SERVER="unix:$work/run/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix socket=$work/run/native auth-anonymous=1" \
    -L "module-null-sink norewinds=1" >"$work/pulse.log" 2>&1 &
pulse=$!
trap 'kill $pulse 2>/dev/null; wait $pulse 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

kb_of() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/status"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Peak resident kB of a command (time's last line: the first may be about a timeout's interrupt).
peak_of() {
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/time"
}

echo "== SoundFont $(basename "$soundfont") ($(mb $(($(stat -c %s "$soundfont") / 1024))) MB)"
echo "== the program, window open, nothing played"
"$build/jukebox" >/dev/null 2>&1 &
program=$!
sleep 6
echo "jukebox after 6 s: resident $(mb "$(kb_of $program VmRSS)") MB, peak $(mb "$(kb_of $program VmHWM)") MB"
kill $program
wait $program 2>/dev/null || true
# The same for fluidsynth: its shell waiting on an input that never comes, the SoundFont loaded.
for loading in 1 0; do
    fluidsynth -q -a pulseaudio -z 4096 -o synth.dynamic-sample-loading=$loading "$soundfont" \
        < <(sleep 30) >/dev/null 2>&1 &
    idle=$!
    sleep 6
    echo "fluidsynth, dynamic loading $loading, after 6 s: resident $(mb "$(kb_of $idle VmRSS)") MB"
    kill $idle
    wait $idle 2>/dev/null || true
done

echo "== the main window playing into the null sink, ${per_track} s a track"
printf '%-10s %14s %16s %16s %14s %16s %16s\n' melody "jukebox" "fluidsynth dyn" "fluidsynth full" \
    "midirender" "fs -F dyn" "fs -F full"
for name in "${names[@]}"; do
    # A program folder whose ten built-in names all hold this melody: the list plays it alone.
    folder="$work/$name"
    mkdir -p "$folder/MIDI"
    for other in "${names[@]}"; do cp "$build/MIDI/$name.mid" "$folder/MIDI/$other.mid"; done
    cp "$build/jukebox.HLP" "$folder/"
    ours=$("$bench" --audio --seconds-per-track 1 --program "$folder/jukebox" 2>/dev/null \
        | sed -n 's/^playing_rss_kb_by_track=//p' | tr ',' '\n' | sort -n | tail -n 1)
    rm -rf "$folder"
    dyn=$(peak_of timeout -s INT "$per_track" fluidsynth -ni -q -a pulseaudio -z 4096 \
        -o synth.dynamic-sample-loading=1 "$soundfont" "$build/MIDI/$name.mid")
    full=$(peak_of timeout -s INT "$per_track" fluidsynth -ni -q -a pulseaudio -z 4096 "$soundfont" \
        "$build/MIDI/$name.mid")
    render=$(peak_of "$build/tools/midirender/midirender" --soundfont "$soundfont" "$build/MIDI/$name.mid" \
        "$work/ours.wav")
    fdyn=$(peak_of fluidsynth -ni -q -F "$work/theirs.wav" -r 44100 -o synth.dynamic-sample-loading=1 \
        "$soundfont" "$build/MIDI/$name.mid")
    ffull=$(peak_of fluidsynth -ni -q -F "$work/theirs.wav" -r 44100 "$soundfont" "$build/MIDI/$name.mid")
    printf '%-10s %11s MB %13s MB %13s MB %11s MB %13s MB %13s MB\n' "$name" "$(mb "$ours")" "$(mb "$dyn")" \
        "$(mb "$full")" "$(mb "$render")" "$(mb "$fdyn")" "$(mb "$ffull")"
done
echo "(jukebox: the most resident while that melody played alone; the others: peak resident)"

echo "== the ten melodies through, one after another"
"$bench" --audio --seconds-per-track "$per_track" --idle-seconds 2 2>/dev/null | while read -r line; do
    case $line in
    idle_rss_kb=*) echo "window open, SoundFont loaded, nothing played: $(mb "${line#*=}") MB resident" ;;
    playing_rss_kb_by_track=*)
        echo "the most resident while each track played (MB):" \
            "$(tr ',' '\n' <<<"${line#*=}" | while read -r k; do printf '%s ' "$(mb "$k")"; done)"
        ;;
    *maxrss_kb=*) echo "$line"; echo "peak resident: $(mb "${line##*maxrss_kb=}") MB" ;;
    esac
done
