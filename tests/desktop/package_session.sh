#!/usr/bin/env bash
# One start of the installed jukebox in a user's own desktop session (an X server and a session
# bus of its own), as the package test runs it for each of its users, with $HOME fresh or as the
# user's last session left it:
#   package_session.sh open PROGRAM FILE   started with FILE, as "Open with" starts it, then Save
#                                          in the composer
#   package_session.sh again PROGRAM       started alone: the opened file is still listed
#   package_session.sh other PROGRAM       another user's start: the ten melodies alone
set -euo pipefail
step=$1
program=$2
fail() { echo "FAIL ($step, uid $(id -u)): $*" >&2; exit 1; }
# shellcheck source=session_lib.sh
. "$(dirname "$0")/session_lib.sh"
shows() { grep -qF "string \"$1\"" <<<"$(get Metadata)"; }
# The window whose name matches $1, once it is on the screen (within $2 tenths of a second, else 30 s).
window() {
    local _ found
    for _ in $(seq 1 "${2:-300}"); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        if [ -n "$found" ]; then echo "$found"; return 0; fi
        sleep 0.1
    done
    return 1
}
# A left click in the middle of a control at x y, w h of the window's client area, as a user clicks.
click() { xdotool mousemove --window "$1" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1; }
# Clicks the control (WINDOW X Y W H) until the command after it succeeds, within 6 s of a click: a
# click the window was not ready for yet (a loaded machine) is given again, five times at most.
press() {
    local try _
    for try in 1 2 3 4 5; do
        click "$1" "$2" "$3" "$4" "$5"
        for _ in $(seq 1 60); do
            if "${@:6}"; then return 0; fi
            sleep 0.1
        done
    done
    return 1
}
composer_up() { xdotool search --onlyvisible --name 'Select melodies to your own play list' >/dev/null 2>&1; }
composer_gone() { ! composer_up; }

# The user's sound server, as a desktop session has one, into a null sink at its defaults.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=false \
    --log-target=file:"$HOME/pulse.log" -L module-null-sink -L module-native-protocol-unix &
pulse=$!
trap 'kill $pulse 2>/dev/null || true' EXIT
for _ in $(seq 1 300); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

own=$HOME/.local/share/jukebox/MIDI
case $step in
open) "$program" "$3" >"$HOME/jukebox.log" 2>&1 & ;;
*) "$program" >"$HOME/jukebox.log" 2>&1 & ;;
esac
pid=$!
until_true player_up || fail "the media controls never came up"

case $step in
open)
    # The opened file plays at once, at the end of the play list, from the user's own folder.
    until_true shows "Track 11. My Tune" || fail "the opened file does not play as track 11: $(get Metadata)"
    [ -f "$own/mytune.mid" ] || fail "the opened file was not copied into $own"
    [ -f "$own/fulllist.txt" ] || fail "no full-list file in $own"
    get PlaybackStatus | grep -q '"Playing"' || fail "the opened file does not play: $(get PlaybackStatus)"
    # The composer by the main window's Compose button, its Save, then Cancel.
    main=$(window '^MIDI Jukebox - ') || fail "no main window came up"
    press "$main" 224 64 25 25 composer_up || fail "the Compose button did not open the composer"
    composer=$(window 'Select melodies to your own play list') || fail "the composer went away"
    press "$composer" 272 224 89 33 test -f "$own/mylist.txt" || fail "Save wrote no $own/mylist.txt"
    press "$composer" 224 272 89 33 composer_gone || fail "Cancel did not close the composer"
    grep -q '^mytune\.mid' "$own/mylist.txt" || fail "the saved list lacks the opened file"
    ;;
again)
    bus org.mpris.MediaPlayer2.Player.Play >/dev/null
    for _ in $(seq 1 10); do bus org.mpris.MediaPlayer2.Player.Next >/dev/null; done
    until_true shows "Track 11. My Tune" || fail "the opened file is not listed after a restart: $(get Metadata)"
    ;;
other)
    bus org.mpris.MediaPlayer2.Player.Play >/dev/null
    for _ in $(seq 1 9); do bus org.mpris.MediaPlayer2.Player.Next >/dev/null; done
    until_true shows "Track 10. When the Saints Go Marching In" || fail "no tenth melody: $(get Metadata)"
    get CanGoNext | grep -q 'boolean false' || fail "another user's list goes on after the ten melodies"
    [ ! -e "$own/mylist.txt" ] && [ ! -e "$own/mytune.mid" ] || fail "another user's files are in $own"
    ;;
esac

quit
echo "$step: done"
