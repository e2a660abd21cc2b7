#!/usr/bin/python3
"""Floods the desktop media controls of a jukebox with calls, as a careless or hostile client on the
session bus can, and times the answers: each HOST (the tests' mpris_host, the program on the manual
clock) in turn on a private session bus, in one run.

  bench/desktop/mpris_flood.py [--calls N] [--awaited M] HOST...

For each host: N Next calls sent at once (in flight together), how many were answered within 25 s and
when the last was; right after sending, how long the window took to answer a call of its own (the
test object's Window); then M Next calls each awaited before the next is sent. With the repeat of the
play list on, every Next the window runs starts a track.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

SERVICE = "org.mpris.MediaPlayer2.jukebox"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
TEST_PATH = "/org/midi_jukebox/Test"
TEST = "org.midi_jukebox.Test"


def start_host(host, folder, address):
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([host, folder], env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()
    if line != "ready " + SERVICE:
        process.kill()
        sys.exit(f"{host}: did not start its media controls ({line!r})")
    return process


def flood(bus, calls):
    player = bus.get_object(SERVICE, PATH)
    test = bus.get_object(SERVICE, TEST_PATH)
    done = {"answered": 0, "errors": 0, "in25": 0, "last": 0.0}
    loop = GLib.MainLoop()
    start = time.monotonic()

    def answered(*_):
        now = time.monotonic() - start
        done["answered"] += 1
        done["last"] = now
        if now <= 25:
            done["in25"] += 1
        if done["answered"] + done["errors"] == calls:
            loop.quit()

    def failed(*_):
        done["errors"] += 1
        if done["answered"] + done["errors"] == calls:
            loop.quit()

    for _ in range(calls):
        player.Next(dbus_interface=PLAYER, reply_handler=answered, error_handler=failed, timeout=120)
    sent = time.monotonic() - start
    window_start = time.monotonic()
    window_answer = {}

    def window_answered(*_):
        window_answer["after"] = time.monotonic() - window_start

    test.Window(dbus_interface=TEST, reply_handler=window_answered,
                error_handler=lambda *_: window_answer.setdefault("after", float("nan")), timeout=120)
    GLib.timeout_add_seconds(120, loop.quit)
    loop.run()
    while "after" not in window_answer:
        GLib.MainContext.default().iteration(True)
    return sent, done, window_answer["after"]


def awaited(bus, calls):
    player = bus.get_object(SERVICE, PATH)
    longest = 0.0
    start = time.monotonic()
    for _ in range(calls):
        before = time.monotonic()
        player.Next(dbus_interface=PLAYER, timeout=120)
        longest = max(longest, time.monotonic() - before)
    return time.monotonic() - start, longest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=10_000)
    parser.add_argument("--awaited", type=int, default=1_000)
    parser.add_argument("hosts", nargs="+")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    print("load before:", os.getloadavg(), flush=True)
    for host in map(os.path.abspath, args.hosts):
        midi = os.path.join(os.path.dirname(host), "..", "..", "MIDI")
        with tempfile.TemporaryDirectory() as folder:
            shutil.copytree(midi, os.path.join(folder, "MIDI"))
            daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                      stdout=subprocess.PIPE, text=True)
            jukebox = None
            try:
                address = daemon.stdout.readline().strip()
                jukebox = start_host(host, folder + "/", address)
                bus = dbus.bus.BusConnection(address)
                test = bus.get_object(SERVICE, TEST_PATH)
                test.Press("SpeedButton5", dbus_interface=TEST)  # "Repeat play list"
                bus.get_object(SERVICE, PATH).Play(dbus_interface=PLAYER)
                sent, done, window = flood(bus, args.calls)
                print(f"{host}")
                print(f"  {args.calls} Nexts in flight, sent in {sent:.2f} s: {done['answered']} answered"
                      f" ({done['in25']} within 25 s, the last {done['last']:.2f} s after the first was"
                      f" sent), {done['errors']} errors; the window answered {window:.3f} s after the"
                      f" last was sent")
                total, longest = awaited(bus, args.awaited)
                print(f"  {args.awaited} Nexts awaited one by one: {total:.2f} s, the longest {longest * 1000:.1f} ms")
                try:
                    presses = test.Presses(dbus_interface=TEST)
                    print("  presses:", {str(k): int(v) for k, v in presses.items()})
                except dbus.exceptions.DBusException:
                    pass
                bus.close()
            finally:
                if jukebox:
                    jukebox.kill()
                    jukebox.wait()
                daemon.kill()
                daemon.wait()
    print("load after:", os.getloadavg())


if __name__ == "__main__":
    main()
