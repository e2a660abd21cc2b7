#!/usr/bin/env bash
# The built program on a private X server (Xvfb) with a window manager (openbox), a private session
# bus and a private PulseAudio server with a null sink, as a desktop runs it, asked what only a
# window manager answers:
# - the start's notice (a broken SoundFont in the MIDI folder, the system's plays instead) and the
#   notice of the sound output lost (the server killed while a track plays) stand over the main
#   window, transient for it, modal for nobody, and leave it the keyboard: Ctrl+S stops and Ctrl+P
#   plays while they show (seen over the media controls); with the server back, the next Play's
#   "sound back" takes the loss notice's place, and Escape closes a notice that has the keyboard;
# - a broken file handed over by a second start (as a file manager's Open With does) while the
#   composer is open: its warning box is transient for the composer or the adding's progress dialog,
#   stacked above both and above the main window, and Enter answers it.
# Usage: stacking_test.sh PROGRAM-FOLDER [NULL-SINK-OPTIONS]
set -euo pipefail
built=$1
# The session below reads it: the null sink's options (none: as a desktop has it).
export SINK_OPTIONS=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/jukebox.log" ] && sed 's/^/jukebox: /' "$work/jukebox.log" >&2
    exit 1
}

# A program folder of its own: the built program, its help file and melodies, no list files, and a
# SoundFont that only has the name.
program=$work/program
mkdir -p "$program" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$built/jukebox" "$program/"
cp "$built/jukebox.HLP" "$program/"
cp -r "$built/MIDI" "$program/MIDI"
rm -f "$program/MIDI/mylist.txt" "$program/MIDI/fulllist.txt"
printf 'RIFF, and nothing of a SoundFont\n' >"$program/MIDI/broken.sf2"
printf 'not a MIDI file at all\n' >"$work/broken.mid"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
unset PULSE_SERVER
# Only the sound server: ALSA is not tried on a card the machine may have.
export ALSA_CONFIG_PATH=/dev/null
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
program=$1
broken=$2
log=$3
sinkOptions=$SINK_OPTIONS
fail() { echo "FAIL: $*" >&2; exit 1; }
hex() { printf '0x%x' "$1"; }
# The visible windows whose name matches, one id (decimal) a line.
windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# Waits for a visible window whose name matches and is not one of the ids given after it.
await() {
    local name=$1 id
    shift
    for _ in $(seq 1 200); do
        for id in $(windows "$name"); do
            [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
transientFor() { xprop -id "$1" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*'; }
# The window manager's stacking order, bottom first, one hex id a line.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*'; }
above() { # true when window $1 stands above window $2
    local order a b
    order=$(stacking)
    a=$(grep -nx "$(hex "$1")" <<<"$order" | cut -d: -f1)
    b=$(grep -nx "$(hex "$2")" <<<"$order" | cut -d: -f1)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
status() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.jukebox /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null \
        | grep -o '"[A-Za-z]*"' | tr -d '"' || true
}
awaitStatus() {
    for _ in $(seq 1 100); do [ "$(status)" = "$1" ] && return 0; sleep 0.1; done
    fail "the player is \"$(status)\", not \"$1\""
}

# The sound server, killed and started again on the same socket below: its null sink as a desktop
# has it (it rewinds, and takes a new stream at the end of its two-second block), or with the
# options given after the program folder (norewinds=1: it takes a new stream at once).
pulse() {
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$HOME/pulse.log" \
        -L module-native-protocol-unix -L "module-null-sink $sinkOptions" &
    server=$!
    for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "the sound server did not start: $(cat "$HOME/pulse.log")"
}
server= jukebox=
trap 'kill $server $jukebox 2>/dev/null || true' EXIT
pulse

"$program/jukebox" >"$log" 2>&1 &
jukebox=$!
main=$(await '^MIDI Jukebox') || fail "no main window"
start=$(await '^Warning$') || fail "no notice of the broken SoundFont"
# A notice over the main window that blocks nothing and takes no keyboard.
free() {
    [ "$(transientFor "$1")" = "$(hex "$main")" ] \
        || fail "$2 is transient for $(transientFor "$1"), not the main window $(hex "$main")"
    above "$1" "$main" || fail "$2 is below the main window: $(stacking | paste -sd ' ')"
    if xprop -id "$1" _NET_WM_STATE | grep -q MODAL; then fail "$2 is modal"; fi
    [ "$(active)" = "$(hex "$main")" ] || fail "$2 took the keyboard: $(active) is active, not $(hex "$main")"
}
free "$start" "the start's notice"
echo "the start's notice: over the main window, transient for it, not modal, the main window keeps the keyboard"

# The main window's keys while it shows; then the server dies under the playing track.
for _ in $(seq 1 100); do [ -n "$(status)" ] && break; sleep 0.1; done
xdotool key --clearmodifiers ctrl+p
awaitStatus Playing
for _ in $(seq 1 100); do [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && break; sleep 0.1; done
[ -n "$(pactl list short sink-inputs)" ] || fail "the track plays into no stream of the server"
sleep 1 # sound flows
kill -KILL $server
wait $server 2>/dev/null || true
lost=$(await '^Warning$' "$start") || fail "no notice of the lost output"
free "$lost" "the loss notice"
[ -n "$(windows '^Warning$' | grep -x "$start")" ] || fail "the loss took the start's notice away"
xdotool key --clearmodifiers ctrl+s
awaitStatus Stopped
echo "the output lost: a notice beside the start's, over the main window, and Ctrl+S stopped with nobody answering"

# Back: the next Play plays through the server again, and says so in the loss notice's place.
pulse
xdotool key --clearmodifiers ctrl+p
awaitStatus Playing
back=$(await '^Information$') || fail "no notice of the sound back"
free "$back" "the notice of the sound back"
for _ in $(seq 1 50); do [ -z "$(windows '^Warning$' | grep -x "$lost")" ] && break; sleep 0.1; done
[ -z "$(windows '^Warning$' | grep -x "$lost")" ] || fail "the loss notice is still there beside the return"
[ "$(windows '^(Warning|Information)$' | wc -l)" -eq 2 ] \
    || fail "notices: $(windows '^(Warning|Information)$' | paste -sd ' '), not the start's and the return"
xdotool key --clearmodifiers ctrl+s
awaitStatus Stopped
echo "sound back: one notice in the loss notice's place, an information"

# Closed from the keyboard once each has the focus.
for notice in "$back" "$start"; do
    xdotool windowactivate --sync "$notice"
    xdotool key Escape
    for _ in $(seq 1 50); do [ -z "$(windows '^(Warning|Information)$' | grep -x "$notice")" ] && break; sleep 0.1; done
    [ -z "$(windows '^(Warning|Information)$' | grep -x "$notice")" ] || fail "Escape did not close the notice $(hex "$notice")"
done
echo "Escape closed the notices"

# The composer open, a broken file handed over by a second start.
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers ctrl+e
composer=$(await 'Select melodies to your own play list') || fail "the composer did not open"
"$program/jukebox" "$broken" >>"$log" 2>&1 || fail "the second start failed"
box=$(await '^Warning$') || fail "no warning box for the broken file"
sleep 0.5 # the progress dialog's own timer, which used to show it over the box
owner=$(transientFor "$box")
progress=$(windows '^Adding files$' | head -n 1)
if [ "$owner" != "$(hex "$composer")" ] && { [ -z "$progress" ] || [ "$owner" != "$(hex "$progress")" ]; }; then
    fail "the box is transient for ${owner:-nothing}, not the composer $(hex "$composer") or the progress dialog${progress:+ $(hex "$progress")}"
fi
above "$box" "$composer" || fail "the box is below the composer: $(stacking | paste -sd ' ')"
above "$box" "$main" || fail "the box is below the main window: $(stacking | paste -sd ' ')"
above "$composer" "$main" || fail "the hand-over raised the main window over the composer: $(stacking | paste -sd ' ')"
if [ -n "$progress" ]; then
    above "$box" "$progress" || fail "the progress dialog hides the box: $(stacking | paste -sd ' ')"
fi
echo "the broken file's box: transient for $owner${progress:+ (the progress dialog is $(hex "$progress"))}, above the composer and the main window"

# Enter answers it; the composer stays open, in front.
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 50); do [ -z "$(windows '^Warning$')" ] && break; sleep 0.1; done
[ -z "$(windows '^Warning$')" ] || fail "Enter did not answer the box"
[ -n "$(windows 'Select melodies to your own play list')" ] || fail "the composer closed"
echo "Enter answered the box; the composer is still open"
SESSION
chmod +x "$work/session.sh"
dbus-run-session -- "$work/session.sh" "$program" "$work/broken.mid" "$work/jukebox.log" || fail "the session"
echo "stacking: notices and boxes stand over the window they concern"
