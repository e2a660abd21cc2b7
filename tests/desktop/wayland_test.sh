#!/usr/bin/env bash
# The jukebox on a Wayland desktop, natively: a headless Weston compositor, the program on Qt's
# wayland platform with a session bus of its own. The window's app id is its desktop entry's name
# (what a compositor finds the icon by), a track plays through the media controls, and the
# composer opens. What the program asks of the compositor is read
# from the Wayland protocol log of the client (WAYLAND_DEBUG).
# Usage: wayland_test.sh BUILD-FOLDER DESKTOP-ID MPRIS-HOST
set -euo pipefail
build=$1
id=$2
host=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
weston=
cleanup() {
    if [ -n "$weston" ]; then kill "$weston" 2>/dev/null || true; wait "$weston" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$build/packaging/$id.desktop" ] || fail "no desktop entry $id.desktop in the build"
mkdir -p "$work/home" "$work/run" "$work/program"
chmod 700 "$work/run"
cp -r "$build/MIDI" "$work/program/"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
weston --backend=headless-backend.so --socket=jukebox-wayland --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 1 300); do [ -S "$work/run/jukebox-wayland" ] && break; sleep 0.1; done
[ -S "$work/run/jukebox-wayland" ] || { cat "$work/weston.log"; fail "weston did not start"; }

WAYLAND_DISPLAY=jukebox-wayland QT_QPA_PLATFORM=wayland dbus-run-session -- \
    bash "$here/wayland_session.sh" "$build/jukebox" "$id" "$host" "$work/program/" \
    || { cat "$work/home/jukebox.log" >&2 || true; fail "the program on Wayland"; }
