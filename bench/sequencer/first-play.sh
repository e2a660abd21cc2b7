#!/usr/bin/env bash
# The first Play of a jukebox started while its sound server comes up, as a login or a file
# manager's Open With from cold has it: the server and the built program started together, then
# either Play over the media controls the moment the program answers there (its main window shows
# at that moment), or the program opened with a file. Heard: the null sink's monitor holds sound
# within 10 s, and still does 2 s on (a loss would have silenced it). On PulseAudio with its null
# sink at the defaults, the same without rewinds, and PipeWire.
#
#   bench/sequencer/first-play.sh PROGRAM-FOLDER [TRIES]
#
# MODES (window, open-with) and KINDS (PulseAudio, PulseAudioNoRewinds, PipeWire) choose fewer
# cases; with KEEP=FOLDER, the logs of each try not heard (the program's, the servers') are kept.
set -euo pipefail
built=$(cd "$1" && pwd)
tries=${2:-10}
song=$built/MIDI/odetojoy.mid

soundIn() { # FILE [FROM-BYTE]: true when the float samples from there on hold anything but zero
    /usr/bin/python3 - "$1" "${2:-0}" <<'PY'
import sys
from array import array
data = open(sys.argv[1], "rb").read()[int(sys.argv[2]) // 8 * 8:]
samples = array("f", data[: len(data) // 4 * 4])
sys.exit(0 if any(x != 0.0 for x in samples) else 1)
PY
}

try() { # KIND MODE: prints "heard" or why not
    local kind=$1 mode=$2 work
    work=$(mktemp -d)
    mkdir -p "$work/home" "$work/run" "$work/program"
    chmod 700 "$work/run"
    cp -r "$built/jukebox" "$built/jukebox.HLP" "$built/MIDI" "$work/program/"
    rm -f "$work/program/MIDI/mylist.txt" "$work/program/MIDI/fulllist.txt"
    (
        export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
        export XDG_CACHE_HOME=$work/home/.cache QT_QPA_PLATFORM=offscreen ALSA_CONFIG_PATH=/dev/null
        pids=()
        trap 'kill -9 "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/run/bus" >/dev/null 2>&1 &
        pids+=($!)
        for _ in $(seq 1 100); do [ -S "$work/run/bus" ] && break; sleep 0.01; done
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/bus
        case $kind in
        PipeWire)
            export PULSE_SERVER=unix:$work/run/pulse/native PIPEWIRE_RUNTIME_DIR=$work/run
            pipewire >"$work/pw.log" 2>&1 & pids+=($!)
            wireplumber >"$work/wp.log" 2>&1 & pids+=($!)
            pipewire-pulse >"$work/pp.log" 2>&1 & pids+=($!)
            ;;
        *)
            export PULSE_SERVER=unix:$work/run/native
            options=; [ "$kind" = PulseAudioNoRewinds ] && options=norewinds=1
            pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
                -L "module-native-protocol-unix socket=$work/run/native auth-anonymous=1" \
                -L "module-null-sink $options" >"$work/pulse.log" 2>&1 &
            pids+=($!)
            ;;
        esac
        if [ "$mode" = open-with ]; then
            "$work/program/jukebox" "$song" >"$work/jukebox.log" 2>&1 &
        else
            "$work/program/jukebox" >"$work/jukebox.log" 2>&1 &
        fi
        pids+=($!)
        for _ in $(seq 1 500); do pactl info >/dev/null 2>&1 && break; sleep 0.01; done
        [ "$kind" = PipeWire ] && pactl load-module module-null-sink sink_name=null >/dev/null
        parec --device=null.monitor --format=float32le --rate=44100 --channels=2 --latency-msec=20 \
            --raw >"$work/monitor.raw" 2>/dev/null &
        pids+=($!)
        if [ "$mode" = window ]; then
            for _ in $(seq 1 1000); do
                dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.jukebox /org/mpris/MediaPlayer2 \
                    org.mpris.MediaPlayer2.Player.Play >/dev/null 2>&1 && break
                sleep 0.01
            done
        fi
        for _ in $(seq 1 100); do soundIn "$work/monitor.raw" && break; sleep 0.1; done
        keep() {
            echo "$1"
            if [ -n "${KEEP:-}" ]; then
                mkdir -p "$KEEP" && cp -r "$work" "$KEEP/$kind-$mode-$(date +%s%N)"
            fi
            exit 0
        }
        soundIn "$work/monitor.raw" || keep "nothing reached the sink"
        at=$(stat -c %s "$work/monitor.raw")
        sleep 2
        soundIn "$work/monitor.raw" "$at" || keep "the sound stopped"
        echo heard
    )
}

for mode in ${MODES:-window open-with}; do
    for kind in ${KINDS:-PulseAudio PulseAudioNoRewinds PipeWire}; do
        heard=0 why=
        for _ in $(seq 1 "$tries"); do
            result=$(try "$kind" "$mode")
            if [ "$result" = heard ]; then heard=$((heard + 1)); else why="$why; $result"; fi
        done
        echo "$mode, $kind: heard $heard of $tries${why}"
    done
done
