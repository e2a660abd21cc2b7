# What the desktop tests' session scripts share, sourced by them: the media controls of the program
# they started ($pid; its output in $HOME/jukebox.log) over the session bus, and bounded waits, so
# that a broken program fails the test instead of hanging it. The script defines fail MESSAGE.
name=org.mpris.MediaPlayer2.jukebox
bus() { dbus-send --session --print-reply --dest=$name /org/mpris/MediaPlayer2 "$@"; }
get() { bus org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "string:$1"; }
# Runs the command until it succeeds, for 30 s at most; fails at once when the program ends.
until_true() {
    local _
    for _ in $(seq 1 300); do
        if "$@"; then return 0; fi
        kill -0 "$pid" 2>/dev/null || { cat "$HOME/jukebox.log" >&2 2>/dev/null || true; fail "the program ended"; }
        sleep 0.1
    done
    return 1
}
player_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$name" \
        | grep -q 'boolean true'
}
# Quit closes the window, which ends the program.
quit() {
    bus org.mpris.MediaPlayer2.Quit >/dev/null
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "Quit did not end the program"; fi
    wait "$pid" || fail "the program ended with status $?"
}
