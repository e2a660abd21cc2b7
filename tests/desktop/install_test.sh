#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the result as a desktop would use it: the
# program folder, the launcher, the desktop entry, icons and metainfo (through the freedesktop
# validators), then starts the installed launcher from another working folder under a private X
# server and a private session bus, and asks the running program over its media controls for each
# entry of its play list: the ten melodies, each opened from the installed MIDI folder.
# Usage: install_test.sh BUILD-FOLDER DESKTOP-ID
set -euo pipefail
build=$1
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The program folder and the launcher.
program=$prefix/lib/jukebox/jukebox
[ -x "$program" ] || fail "no program file $program"
[ -f "$prefix/lib/jukebox/jukebox.HLP" ] || fail "no help file beside the program"
melodies=$(find "$prefix/lib/jukebox/MIDI" -name '*.mid' | wc -l)
[ "$melodies" -eq 10 ] || fail "$melodies melodies in the MIDI folder, not 10"
[ -L "$prefix/bin/jukebox" ] || fail "the launcher is not a link"
[ "$(readlink -f "$prefix/bin/jukebox")" = "$(readlink -f "$program")" ] || fail "the launcher does not lead to the program file"

# The desktop's files.
entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate $metainfo"
grep -qx "Exec=\"$program\" %F" "$entry" || fail "the desktop entry does not start $program with the files: $(grep ^Exec "$entry")"
grep -qx "MimeType=audio/midi;audio/x-midi;audio/sp-midi;" "$entry" || fail "the desktop entry names no MIDI types: $(grep ^MimeType "$entry")"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry names another icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$w" -eq "$size" ] && [ "$h" -eq "$size" ] || fail "$png is ${w}x${h}"
done

# The installed program, started by its launcher from a folder that holds nothing of it.
mkdir -p "$work/elsewhere" "$work/home" "$work/run"
chmod 700 "$work/run"
cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
launcher=$1
id=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
"$launcher" >"$HOME/jukebox.log" 2>&1 &
pid=$!
name=org.mpris.MediaPlayer2.jukebox
bus() { dbus-send --session --print-reply --dest=$name /org/mpris/MediaPlayer2 "$@"; }
get() { bus org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "string:$1"; }
# Bounded waits: a broken program fails the test instead of hanging it.
for _ in $(seq 1 300); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$name" \
        | grep -q 'boolean true' && break
    kill -0 $pid 2>/dev/null || { cat "$HOME/jukebox.log"; fail "the program ended"; }
    sleep 0.1
done
bus org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:DesktopEntry | grep -q "\"$id\"" \
    || fail "the media controls name another desktop entry"

titles=("Ode to Joy" "Greensleeves" "Fur Elise" "Canon in D" "Turkish March" "In the Hall of the Mountain King"
        "Minuet in G" "Scarborough Fair" "The Entertainer" "When the Saints Go Marching In")
bus org.mpris.MediaPlayer2.Player.Play >/dev/null
for i in "${!titles[@]}"; do
    want="Track $((i + 1)). ${titles[$i]}"
    shown=
    for _ in $(seq 1 300); do
        meta=$(get Metadata)
        if grep -qF "string \"$want\"" <<<"$meta"; then shown=yes; break; fi
        sleep 0.1
    done
    [ -n "$shown" ] || fail "entry $((i + 1)) is not \"$want\": $meta"
    length=$(grep -A1 '"mpris:length"' <<<"$meta" | grep -o 'int64 [0-9]*' | cut -d' ' -f2)
    [ "${length:-0}" -gt 0 ] || fail "\"$want\" has no length: its file was not read"
    echo "shown: $want ($((length / 1000)) ms)"
    [ "$i" -lt 9 ] && bus org.mpris.MediaPlayer2.Player.Next >/dev/null
done
get CanGoNext | grep -q 'boolean false' || fail "the play list goes on after ten entries"

# Quit closes the window, which ends the program.
bus org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill $pid; fail "Quit did not end the program"; fi
wait $pid || fail "the program ended with status $?"
SESSION
chmod +x "$work/session.sh"
cd "$work/elsewhere"
HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 800x600x24" dbus-run-session -- "$work/session.sh" "$prefix/bin/jukebox" "$id" \
    || { cat "$work/home/jukebox.log" >&2 || true; fail "the installed program"; }
echo "installed program: ten melodies shown"
