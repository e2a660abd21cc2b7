#!/usr/bin/python3
"""Checks midilength against python3-mido on every real MIDI file that the listed Debian packages install,
and on files made here whose ticks add up past 2^32.

usage: compare_with_mido.py MIDILENGTH PACKAGE_LIST

Every format 0/1 file that mido reads must get the same length from midilength, within 1 ms; every
file must be read by midilength. A made file must get exactly mido's length rounded down, and the one
that lasts longer than midilength allows must be refused with a reason. Run with Debian's
/usr/bin/python3, which has python3-mido.
"""
import math
import multiprocessing
import os
import re
import struct
import subprocess
import sys
import tempfile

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


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def smf(fmt, ticks_per_quarter, tracks):
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), ticks_per_quarter)
    for events in tracks:
        body = b"".join(var_len(delta) + data for delta, data in events) + b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


def tempo(micros_per_quarter):
    return b"\xff\x51\x03" + micros_per_quarter.to_bytes(3, "big")


LONGEST_DELTA = 0x0FFFFFFF


def made_files(folder):
    """(path, refused) for files whose deltas add up past 2^32 ticks."""
    files = {
        # 17 of the longest deltas at 96 ticks a quarter: about 275 days.
        "ticks_past_2_32.mid": (smf(0, 96, [[(0, tempo(500000))]
                                            + [(LONGEST_DELTA, bytes([0xC0, i])) for i in range(17)]]), False),
        # Two tracks merged, the tempo changing far past 2^32 ticks.
        "ticks_past_2_32_two_tracks.mid": (smf(1, 480, [
            [(0, tempo(600000))] + [(LONGEST_DELTA, tempo((433333, 250001, 1000003)[i % 3])) for i in range(12)],
            [(17, bytes([0x90, 60, 100]))] + [(LONGEST_DELTA, bytes([0x90, 60 + i, 100])) for i in range(20)]]),
                                           False),
        # At one tick a quarter and the slowest tempo, 2049 of them reach 2^63 microseconds.
        "two_to_the_63_micros.mid": (smf(0, 1, [[(0, tempo(0xFFFFFF))]
                                               + [(LONGEST_DELTA, b"\xc0\x01")] * 2049]), True),
    }
    made = []
    for name, (data, refused) in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        made.append((path, refused))
    return made


def check_made(midilength, folder):
    failures = []
    made = made_files(folder)
    missing = os.path.join(folder, "missing.mid")
    alone = []
    for path, refused in made[:1] + [(missing, True)] + made[1:]:
        run = subprocess.run([midilength, path], capture_output=True, text=True)
        alone.append(run)
        if path == missing:
            continue
        theirs = mido.MidiFile(path).length * 1000
        if refused:
            if run.returncode == 0 or path not in run.stderr or "longer than" not in run.stderr:
                failures.append("%s: midilength should refuse it with its reason, said %r %r"
                                % (path, run.stdout, run.stderr))
            else:
                print("refused as it should be (mido: %.0f ms): %s" % (theirs, run.stderr.strip()))
            continue
        if run.returncode != 0:
            failures.append("midilength could not read %s: %s" % (path, run.stderr.strip()))
            continue
        ours = int(run.stdout.split("\t", 1)[0])
        print("made file: midilength %d ms, mido %.3f ms: %s" % (ours, theirs, path))
        if ours != math.floor(theirs):
            failures.append("%s: midilength %d ms, mido %.3f ms" % (path, ours, theirs))
    # All at once, measured on several cores, they print as each did alone, in the order given, the
    # refused and the missing ones in their places on standard error.
    together = subprocess.run([midilength, made[0][0], missing, *[p for p, _ in made[1:]]],
                              capture_output=True, text=True)
    if (together.returncode, together.stdout, together.stderr) != \
            (1, "".join(r.stdout for r in alone), "".join(r.stderr for r in alone)):
        failures.append("midilength of several files said %r %r, not what each said alone"
                        % (together.stdout, together.stderr))
    return failures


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
    order_failures = []
    if [line.split("\t", 1)[1] for line in run.stdout.splitlines()] != [f for f in files if f in ours]:
        order_failures.append("midilength did not print the files in the order given")
    # The full reader, as the player opens a song, must agree with the lengths-only read to the byte.
    full = subprocess.run([midilength, "--events", *files], capture_output=True, text=True)
    if (full.returncode, full.stdout, full.stderr) != (run.returncode, run.stdout, run.stderr):
        order_failures.append("midilength --events differs from the lengths-only read: %r %r"
                              % (full.stdout, full.stderr))

    with multiprocessing.Pool() as pool:
        theirs_all = pool.map(mido_length, files)

    compared = skipped = 0
    with tempfile.TemporaryDirectory() as folder:
        failures = order_failures + check_made(midilength, folder)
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
