#!/usr/bin/python3
"""Peak resident memory of reading a MIDI file against the file's size.

usage: bench/smf/peak_memory.py [BUILD]   (default: build)

Makes files of several shapes and sizes in a temporary folder and runs BUILD's midilength on each
under GNU time, whose peak resident memory of its child (getrusage) is the figure; a run on a tiny
file gives the process's own share. Prints one line a file: size, peak, (peak - process) / size, time,
and beside them, as the anchor, `cat` copying the same file to /dev/null: its time and peak. Then
sparse files over the size limit (1 GB, 5 GB), which are refused before a byte is read: the same
figures and the refusal's text.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

MB = 1000 * 1000


def write_smf(path, fmt, tracks):
    """tracks: list of (first_bytes, unit, count): the track is first_bytes, unit * count, end of track."""
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), 480))
        for first, unit, count in tracks:
            f.write(b"MTrk" + struct.pack(">I", len(first) + len(unit) * count + 4) + first)
            block = unit * 65536
            for _ in range(count // 65536):
                f.write(block)
            f.write(unit * (count % 65536))
            f.write(b"\x00\xff\x2f\x00")


def dense_notes(path, size):
    # Notes on and off at one tick in running status: three bytes an event.
    unit = b"\x00\x3c\x40\x00\x3c\x00"
    write_smf(path, 0, [(b"\x00\x90\x3c\x40", unit, (size - 30) // len(unit))])


def program_changes(path, size):
    # A program change every tick in running status: two bytes an event, each at its own time.
    unit = b"\x01\x05\x01\x06"
    write_smf(path, 0, [(b"\x00\xc0\x05", unit, (size - 29) // len(unit))])


def sixteen_tracks(path, size):
    # Sixteen tracks of notes a tick apart, merged into one another at every tick.
    unit = b"\x01\x3c\x40\x01\x3c\x00"
    count = (size - 14 - 16 * 16) // 16 // len(unit)
    write_smf(path, 1, [(bytes([0x00, 0x90 | t, 0x3C, 0x40]), unit, count) for t in range(16)])


def tempo_changes(path, size):
    # Only tempo changes, a tick apart: seven bytes an event, and a tempo segment each.
    unit = b"\x01\xff\x51\x03\x07\xa1\x20\x01\xff\x51\x03\x06\x1a\x80"
    write_smf(path, 0, [(b"", unit, (size - 26) // len(unit))])


def sparse(path, size):
    # A hole of the whole size: it takes no disk, and reads as zeros.
    with open(path, "wb") as f:
        f.truncate(size)


def peak_kib(program, path, refused=False):
    """Peak KiB and seconds; with refused, the program must fail, and its message comes third."""
    # GNU time forks a process of its own size for the program; a fork of this Python would count
    # Python's resident pages as the child's until the exec.
    start = time.monotonic()
    # --events: the full read, as the player opens a song (midilength alone reads only the length).
    run = subprocess.run(["/usr/bin/time", "-f", "%M", program, "--events", path], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    lines = [line for line in run.stderr.splitlines() if not line.startswith("Command exited")]
    if (run.returncode != 0) != refused:
        sys.exit("%s on %s exited %d: %s" % (program, path, run.returncode, run.stderr))
    return int(lines[-1].split()[-1]), time.monotonic() - start, "\n".join(lines[:-1])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    subprocess.run(["cmake", "--build", build, "--target", "midilength"], cwd=root, check=True,
                   stdout=subprocess.DEVNULL)
    midilength = os.path.join(root, build, "tools", "midilength", "midilength")
    runs = [(dense_notes, s * MB) for s in (1, 10, 50, 100, 200, 268)]  # 268 MB: just below the limit
    runs += [(program_changes, 50 * MB), (sixteen_tracks, 50 * MB), (tempo_changes, 50 * MB)]
    with tempfile.TemporaryDirectory() as folder:
        tiny = os.path.join(folder, "tiny.mid")
        dense_notes(tiny, 100)
        base, _, _ = peak_kib(midilength, tiny)
        print("midilength on a tiny file: %d KiB" % base)
        print("%-16s %9s %11s %10s %8s %9s %9s" % ("shape", "file", "peak", "per byte", "time",
                                                   "cat time", "cat peak"))
        for make, size in runs:
            path = os.path.join(folder, make.__name__ + ".mid")
            make(path, size)
            real = os.path.getsize(path)
            cat_peak, cat_seconds, _ = peak_kib("cat", path)  # also brings the file into the page cache
            peak, seconds, _ = peak_kib(midilength, path)
            print("%-16s %6.0f MB %8.0f MB %9.2fx %7.2fs %8.3fs %6.1f MB"
                  % (make.__name__, real / MB, peak * 1024 / MB, (peak - base) * 1024 / real, seconds,
                     cat_seconds, cat_peak * 1024 / MB))
            os.remove(path)
        for size in (1000 * MB, 5000 * MB):
            path = os.path.join(folder, "sparse.mid")
            sparse(path, size)
            cat_peak, cat_seconds, _ = peak_kib("cat", path)
            peak, seconds, said = peak_kib(midilength, path, refused=True)
            print("%-16s %6.0f MB %8.1f MB %10s %7.3fs %8.3fs %6.1f MB  %s"
                  % ("sparse, refused", size / MB, peak * 1024 / MB, "-", seconds, cat_seconds,
                     cat_peak * 1024 / MB, said))
            os.remove(path)


if __name__ == "__main__":
    main()
