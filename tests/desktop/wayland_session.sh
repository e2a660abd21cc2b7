#!/usr/bin/env bash
# The Wayland test's session: the program, then the test host for the composer, each with its
# Wayland protocol log in $HOME.
# Usage: wayland_session.sh PROGRAM DESKTOP-ID MPRIS-HOST HOST-FOLDER/
set -euo pipefail
program=$1
id=$2
host=$3
folder=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=session_lib.sh
. "$(dirname "$0")/session_lib.sh"
status_is() { get PlaybackStatus | grep -q "\"$1\""; }
# The client asked the compositor for this ("xdg_toplevel@12.set_app_id(...)" and the like).
asked() { grep -qF "$2" "$1"; }

# The program itself: its window's app id, and a track played and paused from the media controls.
WAYLAND_DEBUG=client "$program" >"$HOME/jukebox.log" 2>"$HOME/wayland.log" &
pid=$!
until_true player_up || fail "the media controls never came up"
until_true asked "$HOME/wayland.log" "set_app_id(\"$id\")" \
    || fail "the window's app id is not $id: $(grep -o 'set_app_id([^)]*)' "$HOME/wayland.log" | sort -u)"
asked "$HOME/wayland.log" 'set_title("MIDI Jukebox - ' || fail "the main window has no toplevel of its own"
grep -q 'wl_compositor' "$HOME/wayland.log" || fail "the program did not speak Wayland"
bus org.mpris.MediaPlayer2.Player.Play >/dev/null
until_true status_is Playing || fail "Play did not play: $(get PlaybackStatus)"
grep -qF 'string "Track 1. Ode to Joy"' <<<"$(get Metadata)" || fail "another track plays: $(get Metadata)"
bus org.mpris.MediaPlayer2.Player.Pause >/dev/null
until_true status_is Paused || fail "Pause did not pause: $(get PlaybackStatus)"
quit
echo "main window: app id $id, played and paused from the media controls"

# The composer, opened by the main window's Compose button in the test host (the real windows on
# the manual clock): a toplevel of its own.
WAYLAND_DEBUG=client "$host" "$folder" >"$HOME/host.log" 2>"$HOME/host-wayland.log" &
pid=$!
until_true player_up || fail "the host's media controls never came up"
# Its reply waits for the composer's modal loop, so the press is not waited for.
dbus-send --session --print-reply --dest=$name /org/midi_jukebox/Test org.midi_jukebox.Test.Press \
    string:SpeedButton8 >/dev/null 2>&1 &
press=$!
until_true asked "$HOME/host-wayland.log" 'set_title("  Select melodies to your own play list")' \
    || fail "the composer did not open: $(grep -o 'set_title([^)]*)' "$HOME/host-wayland.log" | sort -u)"
kill "$pid" "$press" 2>/dev/null || true
wait "$pid" "$press" 2>/dev/null || true
echo "composer: opened"
