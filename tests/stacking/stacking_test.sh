#!/usr/bin/env bash
# The built program on a private X server (Xvfb) with a window manager (openbox) and a private
# session bus, as a desktop runs it, asked what only a window manager answers:
# - the notice of the start (no audio output here) stands over the main window, transient for it,
#   modal for nobody, and leaves the keyboard with the main window: Ctrl+P plays and Ctrl+S stops
#   while it shows (seen over the media controls), and Escape closes it once it has the focus;
# - a broken file handed over by a second start (as a file manager's Open With does) while the
#   composer is open: its warning box is transient for the composer or the adding's progress dialog,
#   stacked above both and above the main window, and Enter answers it.
# Usage: stacking_test.sh PROGRAM-FOLDER
set -euo pipefail
built=$1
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

# A program folder of its own: the built program, its help file and melodies, no list files.
program=$work/program
mkdir -p "$program" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$built/jukebox" "$program/"
cp "$built/jukebox.HLP" "$program/"
cp -r "$built/MIDI" "$program/MIDI"
rm -f "$program/MIDI/mylist.txt" "$program/MIDI/fulllist.txt"
printf 'not a MIDI file at all\n' >"$work/broken.mid"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
# No sound server and no sound card: the start says so in its notice.
export PULSE_SERVER=unix:$work/no-sound-server ALSA_CONFIG_PATH=/dev/null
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

"$program/jukebox" >"$log" 2>&1 &
jukebox=$!
trap 'kill $jukebox 2>/dev/null || true' EXIT
main=$(await '^MIDI Jukebox') || fail "no main window"
notice=$(await '^Warning$') || fail "no notice of the start"
[ "$(transientFor "$notice")" = "$(hex "$main")" ] \
    || fail "the notice is transient for $(transientFor "$notice"), not the main window $(hex "$main")"
above "$notice" "$main" || fail "the notice is below the main window: $(stacking | paste -sd ' ')"
xprop -id "$notice" _NET_WM_STATE | grep -q MODAL && fail "the notice is modal"
[ "$(active)" = "$(hex "$main")" ] || fail "the notice took the focus: $(active) is active, not $(hex "$main")"
echo "the start's notice: over the main window, transient for it, not modal, the main window keeps the focus"

# The main window's keys while the notice shows.
for _ in $(seq 1 100); do [ -n "$(status)" ] && break; sleep 0.1; done
xdotool key --clearmodifiers ctrl+p
awaitStatus Playing
xdotool key --clearmodifiers ctrl+s
awaitStatus Stopped
[ -n "$(windows '^Warning$')" ] || fail "the notice went with the keys"
echo "Ctrl+P played and Ctrl+S stopped while the notice showed"

# Closed from the keyboard once it has the focus.
xdotool windowactivate --sync "$notice"
xdotool key Escape
for _ in $(seq 1 50); do [ -z "$(windows '^Warning$')" ] && break; sleep 0.1; done
[ -z "$(windows '^Warning$')" ] || fail "Escape did not close the notice"
echo "Escape closed the notice"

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
