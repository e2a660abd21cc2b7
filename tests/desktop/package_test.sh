#!/usr/bin/env bash
# Makes the Debian package from the build (as scripts/package does after its build) and checks it as
# a distribution would take it: its files, its dependencies, stripped binaries, lintian's verdict,
# and the program it unpacks to. Run as root (CI, a throw-away machine) it is really installed with
# apt-get, started from its desktop entry by ordinary users, and removed again with every file;
# elsewhere that part is skipped.
# Usage: package_test.sh BUILD-FOLDER VERSION DESKTOP-ID
set -euo pipefail
build=$1
version=$2
id=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
installed=
cleanup() {
    # A package this test installed goes again whatever failed.
    if [ -n "$installed" ]; then
        apt-get remove -y -qq -o DPkg::Lock::Timeout=300 jukebox </dev/null >/dev/null 2>&1 || true
    fi
    # The unpacked tree may have been made read-only.
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/jukebox_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

# The files: everything under /usr, the program folder whole, the desktop's files in their places.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/files"
outside=$(grep -v -e '^/usr$' -e '^/usr/' "$work/files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for melody in odetojoy greensle furelise canon turkish mountain minuet scarboro entertai saints; do
    echo "/usr/lib/jukebox/MIDI/$melody.mid"
done >"$work/wanted"
for size in 16 22 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"; done >>"$work/wanted"
cat >>"$work/wanted" <<FILES
/usr/lib/jukebox/jukebox
/usr/lib/jukebox/jukebox.HLP
/usr/bin/jukebox
/usr/share/applications/$id.desktop
/usr/share/icons/hicolor/scalable/apps/$id.svg
/usr/share/metainfo/$id.metainfo.xml
/usr/share/doc/jukebox/copyright
/usr/share/doc/jukebox/changelog.gz
/usr/share/man/man1/jukebox.1.gz
FILES
missing=$(grep -vxF -f "$work/files" "$work/wanted" || true)
[ -z "$missing" ] || fail "the package lacks: $missing"
melodies=$(grep -c '^/usr/lib/jukebox/MIDI/.*\.mid$' "$work/files")
[ "$melodies" -eq 10 ] || fail "$melodies melodies in the package, not 10"
listing=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/jukebox -> \.\./lib/jukebox/jukebox$' <<<"$listing" || fail "/usr/bin/jukebox is not the link to ../lib/jukebox/jukebox"
echo "package: $(wc -l <"$work/files") paths, all under /usr"

# The dependencies: the libraries' packages from dpkg-shlibdeps, a SoundFont, Qt's Wayland platform.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
IFS=',' read -ra entries <<<"$depends"
has() {
    local entry
    for entry in "${entries[@]}"; do
        entry=$(sed 's/^ *//; s/ *$//' <<<"$entry")
        # shellcheck disable=SC2053
        [[ $entry == $1 ]] && return 0
    done
    return 1
}
has "fluid-soundfont-gm | timgm6mb-soundfont" || fail "no SoundFont among the dependencies"
has "qt6-wayland" || fail "qt6-wayland is not a dependency"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libfluidsynth3; do
    has "$library (>= *)" || fail "no versioned dependency on $library: dpkg-shlibdeps did not run"
done

# The binaries carry no symbols and no debug sections.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
sections=$(readelf -S --wide "$work/root/usr/lib/jukebox/jukebox" | grep -o -e '\.debug_[a-z_]*' -e '\.symtab' | sort -u || true)
[ -z "$sections" ] || fail "the program file is not stripped: $sections"
[ "$("$work/root/usr/bin/jukebox" --version)" = "jukebox $version" ] || fail "the unpacked jukebox --version"

# lintian: errors fail the test, the rest is shown.
verdict=0
lintian --info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || verdict=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$verdict" -eq 0 ] || fail "lintian found errors"
echo "lintian: no errors"

# The program in ordinary users' desktop sessions, each with a fresh home: the first opens a file
# with the jukebox and saves a list, starts again and finds the file listed; the second user finds
# neither. As root these are two unprivileged users on the real installation; otherwise the test's
# own user, twice, on the unpacked tree made read-only.
# A MIDI file of half a minute, named "My Tune" in its track.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\30\0\377\3\7My Tune\0\220\74\144\255\0\200\74\100\0\377\57\0' \
    >"$work/mytune.mid"
chmod 755 "$work"
chmod 644 "$work/mytune.mid"
# The sessions' scripts, where the other users can read them: the checkout may lie in a folder only
# its owner can enter (root's home, a private temporary folder).
mkdir -p "$work/scripts"
cp "$here/package_session.sh" "$here/session_lib.sh" "$work/scripts/"
chmod 755 "$work/scripts"
chmod 644 "$work/scripts/"*.sh
# session USER UID STEP PROGRAM [FILE]: package_session.sh in that user's session, home $work/USER.
session() {
    local home=$work/$1 uid=$2
    shift 2
    mkdir -p "$home" "$home.run"
    chmod 700 "$home.run"
    local as=()
    if [ "$(id -u)" -eq 0 ]; then
        chown "$uid:$uid" "$home" "$home.run"
        as=(setpriv "--reuid=$uid" "--regid=$uid" --clear-groups)
    fi
    "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home.run" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 800x600x24" dbus-run-session -- bash "$work/scripts/package_session.sh" "$@" \
        || { cat "$home/jukebox.log" >&2 || true; fail "the session of user $uid ($1)"; }
}
# sessions MENU-PROGRAM LAUNCHER: the two users' starts, the first by the menu entry's program, the
# others by the launcher in the bin folder.
sessions() {
    session first "$first" open "$1" "$work/mytune.mid"
    session first "$first" again "$2"
    session second "$second" other "$2"
}

# A real installation, only on a machine whose root this test may change: as root, and with no
# jukebox package there before it (one that someone installed stays as it is).
skip=
if [ "$(id -u)" -ne 0 ]; then
    skip="not root"
elif dpkg-query -W -f='${Status}' jukebox 2>/dev/null | grep -q 'ok installed'; then
    skip="a jukebox package is installed on this machine already"
fi
if [ -n "$skip" ]; then
    echo "skipped the installation: $skip"
    first=$(id -u) second=$(id -u)
    chmod -R a-w "$work/root/usr/lib/jukebox"
    sessions "$work/root/usr/lib/jukebox/jukebox" "$work/root/usr/bin/jukebox"
    # The user folders stand in for two users: the second's start came after the first's.
    [ -f "$work/first/.local/share/jukebox/MIDI/mylist.txt" ] || fail "the first user's list is gone"
    echo "the unpacked program, read-only, in two sessions: each its own lists"
    exit 0
fi
# Only what the machine has: the dependencies are among scripts/packages.txt, so apt installs the
# package alone and fetches nothing.
others=$(apt-get install -s -o DPkg::Lock::Timeout=300 "$deb" </dev/null | awk '/^Inst / && $2 != "jukebox" {print $2}')
[ -z "$others" ] || fail "the package needs packages this machine lacks (scripts/setup installs them): $others"
installed=yes
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" </dev/null >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get install"; }
dpkg-query -W -f='${Status}' jukebox | grep -q 'install ok installed' || fail "dpkg does not list jukebox"
[ "$(/usr/bin/jukebox --version)" = "jukebox $version" ] || fail "/usr/bin/jukebox --version"
desktop-file-validate "/usr/share/applications/$id.desktop" || fail "the installed desktop entry"
# Started as the menu starts it: the program its desktop entry's Exec line names.
program=$(sed -n 's/^Exec="\([^"]*\)" %F$/\1/p' "/usr/share/applications/$id.desktop")
[ "$program" = /usr/lib/jukebox/jukebox ] || fail "the desktop entry starts $(grep ^Exec "/usr/share/applications/$id.desktop")"
# Two accounts every Debian system has, neither of them root: the session bus wants a user of the
# password database.
first=$(id -u nobody) second=$(id -u games)
installedFiles=$(find /usr/lib/jukebox | sort)
sessions "$program" /usr/bin/jukebox
[ "$(find /usr/lib/jukebox | sort)" = "$installedFiles" ] \
    || fail "the users' sessions wrote into /usr/lib/jukebox: $(find /usr/lib/jukebox | sort)"

apt-get remove -y -qq -o DPkg::Lock::Timeout=300 jukebox </dev/null >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=
# Every file and link of the package, and the folders that are its own alone.
left=$( (grep -v -x -F -f <(awk '/^d/ {print $6}' <<<"$listing" | sed 's|^\./|/|; s|/$||') "$work/files"
    printf '%s\n' /usr/lib/jukebox /usr/share/doc/jukebox) \
    | while read -r path; do if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi; done)
[ -z "$left" ] || fail "apt-get remove left: $left"
if dpkg-query -W -f='${Status}' jukebox 2>/dev/null | grep -q 'installed'; then fail "dpkg still lists jukebox"; fi
echo "installed with apt-get, started from its menu entry by two users, removed: nothing left"
