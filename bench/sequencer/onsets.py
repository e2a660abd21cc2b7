#!/usr/bin/python3
"""Where rendered notes begin, against their times in the file: a minute of clicks (claves on the
drum channel, one a second at an offset that walks through every position within a synthesizer
block) rendered by each renderer given, its onsets found in the sound.

    bench/sequencer/onsets.py NAME=COMMAND... [--soundfont SF2]

COMMAND renders IN to OUT with {in} and {out} in it, e.g.
    ours='build/tools/midirender/midirender --soundfont {sf} {in} {out}'
    fluidsynth='fluidsynth -ni -q -r 44100 -F {out} {sf} {in}'
Each onset's error is its distance from its note's time less the sample's own attack, taken from the
clicks that fall on a block start (which every renderer places exactly): what is left is where
events were put.
"""
import shlex
import subprocess
import sys
import tempfile
import wave
from array import array
from pathlib import Path

import mido

RATE = 44100
CLICKS = 60


def click_file(path):
    # One tick a frame (22,050 ticks a quarter at half a second a quarter). The clicks stand about a
    # second apart, each at its own offset within a synthesizer block of 64 frames; every sixth at
    # offset 0, where every renderer places it exactly: those give the sample's own attack.
    midi = mido.MidiFile(ticks_per_beat=RATE // 2)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500_000, time=0))
    times, aligned = [], []
    last = 0
    for i in range(CLICKS):
        offset = 0 if i % 6 == 0 else (i * 5) % 64
        tick = 64 * (700 * i + 350) + offset
        track.append(mido.Message("note_on", channel=9, note=75, velocity=110, time=tick - last))
        track.append(mido.Message("note_off", channel=9, note=75, velocity=0, time=2205))
        last = tick + 2205
        times.append(tick / RATE)
        aligned.append(offset == 0)
    track.append(mido.MetaMessage("end_of_track", time=RATE))
    midi.save(path)
    return times, aligned


def onsets(path, times):
    with wave.open(str(path)) as w:
        assert w.getframerate() == RATE, w.getframerate()
        channels = w.getnchannels()
        width = w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 2:
        samples = array("h", raw)
        scale = 32768.0
    else:
        samples = array("f", raw) if width == 4 else None
        scale = 1.0
    left = samples[0::channels]
    found = []
    for t in times:
        start = int((t - 0.3) * RATE)
        # The peak near the click, then its first sample above a tenth of it: the attack.
        window = [abs(x) / scale for x in left[start:start + int(0.6 * RATE)]]
        peak = max(window)
        threshold = peak / 10
        first = next(i for i, x in enumerate(window) if x >= threshold)
        found.append((start + first) / RATE)
    return found


def main():
    args = sys.argv[1:]
    soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
    if "--soundfont" in args:
        i = args.index("--soundfont")
        soundfont = args[i + 1]
        del args[i:i + 2]
    with tempfile.TemporaryDirectory() as tmp:
        mid = Path(tmp) / "clicks.mid"
        times, aligned = click_file(str(mid))
        for spec in args:
            name, command = spec.split("=", 1)
            out = Path(tmp) / (name + ".wav")
            subprocess.run(shlex.split(command.format(**{"in": mid, "out": out, "sf": soundfont})),
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            delays = [o - t for o, t in zip(onsets(out, times), times)]
            attack = sorted(d for d, a in zip(delays, aligned) if a)
            attack = attack[len(attack) // 2]
            errors = sorted(abs(d - attack) * 1000 for d in delays)
            print(f"{name:12s} {CLICKS} clicks: |error| median {errors[len(errors) // 2]:.3f} ms, "
                  f"p90 {errors[int(len(errors) * 0.9)]:.3f} ms, max {errors[-1]:.3f} ms "
                  f"(the sample's attack, from the block-aligned clicks: {attack * 1000:.2f} ms)")

if __name__ == "__main__":
    main()
