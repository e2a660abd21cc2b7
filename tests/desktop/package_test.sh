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

# A real installation, only on a machine whose root this test may change: as root, and with no
# jukebox package there before it (one that someone installed stays as it is).
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped the installation: not root"
    exit 0
fi
if dpkg-query -W -f='${Status}' jukebox 2>/dev/null | grep -q 'ok installed'; then
    echo "skipped the installation: a jukebox package is installed on this machine already"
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

apt-get remove -y -qq -o DPkg::Lock::Timeout=300 jukebox </dev/null >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=
# Every file and link of the package, and the folders that are its own alone.
left=$( (grep -v -x -F -f <(awk '/^d/ {print $6}' <<<"$listing" | sed 's|^\./|/|; s|/$||') "$work/files"
    printf '%s\n' /usr/lib/jukebox /usr/share/doc/jukebox) \
    | while read -r path; do if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi; done)
[ -z "$left" ] || fail "apt-get remove left: $left"
if dpkg-query -W -f='${Status}' jukebox 2>/dev/null | grep -q 'installed'; then fail "dpkg still lists jukebox"; fi
echo "installed with apt-get, started, removed: nothing left"
