#!/usr/bin/python3
"""Checks midilength against python3-mido on every real MIDI file that the listed Debian packages install.

usage: compare_with_mido.py MIDILENGTH PACKAGE_LIST

Every format 0/1 file that mido reads must get the same length from midilength, within 1 ms; every
file must be read by midilength. Run with Debian's /usr/bin/python3, which has python3-mido.
"""
import multiprocessing
import re
import subprocess
import sys

import mido

MIDI_NAME = re.compile(r"\.(mid|midi|kar|rmi)$", re.IGNORECASE)


def real_midi_files(package_list):
    with open(package_list) as f:
        packages = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    listing = subprocess.run(["dpkg", "-L", *packages], capture_output=True, text=True, check=True).stdout
    return sorted({line for line in listing.splitlines() if MIDI_NAME.search(line)})


def mido_length(name):
    """(format, ticks per beat, length in ms) by mido, or the reason mido cannot read the file."""
    try:
        song = mido.MidiFile(name)
    except Exception as e:  # mido refuses some files we read, e.g. unknown key signatures
        return str(e)
    if song.type == 2 or song.ticks_per_beat <= 0:
        return (song.type, song.ticks_per_beat, None)
    return (song.type, song.ticks_per_beat, song.length * 1000)


def main():
    midilength, package_list = sys.argv[1], sys.argv[2]
    files = real_midi_files(package_list)
    if len(files) < 30:
        sys.exit("only %d real MIDI files found; are the packages of %s installed?" % (len(files), package_list))

    run = subprocess.run([midilength, *files], capture_output=True, text=True)
    ours = {}
    for line in run.stdout.splitlines():
        millis, name = line.split("\t", 1)
        ours[name] = int(millis)

    with multiprocessing.Pool() as pool:
        theirs_all = pool.map(mido_length, files)

    compared = skipped = 0
    failures = []
    for name, result in zip(files, theirs_all):
        if name not in ours:
            failures.append("midilength could not read %s" % name)
            continue
        if isinstance(result, str):
            print("skipped (mido cannot read it: %s): %s" % (result, name))
            skipped += 1
            continue
        theirs = result[2]
        if theirs is None:
            skipped += 1
            continue
        if abs(ours[name] - theirs) > 1:
            failures.append("%s: midilength %d ms, mido %.3f ms" % (name, ours[name], theirs))
        compared += 1

    if run.stderr:
        print(run.stderr, end="")
    for failure in failures:
        print("FAIL", failure)
    print("%d files, %d compared with mido, %d skipped" % (len(files), compared, skipped))
    print("%d passed, %d failed" % (len(files) - skipped - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
