#!/usr/bin/env bash
# Tries the Debian packages on a fresh Debian 12: makes a chroot with debootstrap, installs the
# packages there with "apt-get install ./*.deb" alone, then starts each program the way its
# desktop entry does (the Exec line, from the home folder) for a few seconds under Xvfb and on
# the offscreen platform, has kelpie-client render a page through the installed worker, and
# has each program open a document from its list in its viewer (two screenshots, list and page).
# Then, on a session bus of its own (dbus-run-session), each program opens a document named on
# its command line, a second start hands another document to the first and ends (one process
# left, its worker on the second document), gdbus's org.freedesktop.Application.Open opens a
# third, and with no instance running the bus starts the program from its service file for an
# Open (screenshots of each); and xdg-mime names a program of ours for .odt and .docx.
#
#   scripts/try-packages-in-chroot.sh CHROOT PACKAGES
#
# CHROOT is a folder outside the checkout; when it holds no system yet, debootstrap makes one
# from the mirror of this machine's apt sources. PACKAGES is a folder with the .deb files of
# scripts/package.sh. Run as root. Exit status 1 when a step fails. The screenshots stay in the
# chroot's /tmp, their paths are printed.
set -euo pipefail

if [ $# -ne 2 ] || [ "$(id -u)" -ne 0 ]; then
    echo "usage (as root): $0 CHROOT PACKAGES" >&2
    exit 2
fi
chroot_dir="$(realpath -m "$1")"
packages="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

mirror="$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | head -n 1)"
mirror="${mirror:-http://deb.debian.org/debian}"
if [ ! -f "$chroot_dir/etc/debian_version" ]; then
    debootstrap bookworm "$chroot_dir" "$mirror"
fi
cat > "$chroot_dir/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" || true
    done
}
trap cleanup EXIT
for fs in proc sys dev dev/pts; do
    mkdir -p "$chroot_dir/$fs"
    mount --bind "/$fs" "$chroot_dir/$fs"
    mounted+=("$chroot_dir/$fs")
done

in_chroot() {
    chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

rm -rf "$chroot_dir/tmp/packages"
mkdir -p "$chroot_dir/tmp/packages"
cp "$packages"/*.deb "$chroot_dir/tmp/packages/"
in_chroot apt-get update
echo "== apt-get install the packages"
# shellcheck disable=SC2046
in_chroot apt-get install -y $(cd "$chroot_dir" && ls tmp/packages/*.deb | sed 's|^|./|')
in_chroot dpkg-query -W inkvale ravelin kelpie mirelle-common

# Only for starting the programs here: a virtual display, a way to photograph it and to tap.
in_chroot apt-get install -y --no-install-recommends xvfb xauth x11-apps xdotool imagemagick \
    dbus libglib2.0-bin procps xdg-utils desktop-file-utils file
cp "$root/scripts/shoot-list-and-document.sh" "$chroot_dir/tmp/"

# A document for the worker, and one for the lists.
cat > "$chroot_dir/root/page.fodt" <<'DOC'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Installed from packages</text:p></office:text></office:body>
</office:document>
DOC
mkdir -p "$chroot_dir/root/Documents"
printf "Installed from packages\n" > "$chroot_dir/root/Documents/Notes.txt"
cp "$root/samples/Documents/Welcome.odt" "$chroot_dir/root/Documents/"
mkdir -p "$chroot_dir/root/Inbox"
cp "$root/samples/Documents/Welcome.odt" "$chroot_dir/root/Inbox/Second document.odt"
cp "$root/samples/Documents/Meeting-notes.docx" "$chroot_dir/root/Inbox/"
cp "$chroot_dir/root/page.fodt" "$chroot_dir/root/Inbox/First page.fodt"

# On a bus of its own under Xvfb: PROGRAM opens a document from its command line, a second start
# hands it another, gdbus opens a third; then, with no instance left, the bus starts it for an
# Open. Prints what it saw, one "name=value" a line; the screenshots are /tmp/ID-*.png.
cat > "$chroot_dir/tmp/open-with.sh" <<'SCRIPT'
#!/bin/sh
program="$1"
id="io.mirelle.$program"
cd /root/Inbox
# /proc is the host's: every process is looked for among the children of one of ours, never by
# name alone. A worker's command line names the document it has.
worker() { pgrep -a -P "$1" Kelpie | sed 's/^[0-9]* //' | tr '\n' ' '; }
wait_for_worker() {
    for _ in $(seq 60); do
        worker "$1" | grep -qF "$2" && return 0
        sleep 1
    done
    return 1
}
open_call() {
    gdbus call --session --dest "$id" --object-path "/io/mirelle/$program" \
        --method org.freedesktop.Application.Open "['$1']" '{}'
}
"$program" "First page.fodt" &
first=$!
wait_for_worker "$first" "First" && echo "first=opened"
sleep 3
import -window root "/tmp/$id-command-line.png"
"$program" "Second document.odt"
echo "second_start_status=$?"
wait_for_worker "$first" "Second" && echo "handed_over=opened"
echo "programs=$(pgrep -xc -P $$ "$program")"
kill -0 "$first" && echo "first_running=yes"
sleep 3
import -window root "/tmp/$id-handed-over.png"
open_call "file:///root/Inbox/Meeting-notes.docx" && wait_for_worker "$first" "Meeting-notes.docx" \
    && echo "gdbus_open=opened"
sleep 3
import -window root "/tmp/$id-gdbus-open.png"
kill "$first"
wait "$first"
sleep 1
open_call "file:///root/Inbox/Second%20document.odt"
started="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$id" | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')"
[ -n "$started" ] && wait_for_worker "$started" "Second" \
    && echo "bus_started=$(tr '\0' ' ' < "/proc/$started/cmdline" | sed 's/ $//')"
sleep 3
import -window root "/tmp/$id-started-by-the-bus.png"
[ -n "$started" ] && kill "$started"
SCRIPT
chmod +x "$chroot_dir/tmp/open-with.sh"

failures=0
# Runs a command of the chroot in the home folder under Xvfb; the log goes to /tmp/<label>.log.
under_xvfb() {
    local label="$1"
    shift
    in_chroot sh -c 'cd /root && exec xvfb-run -a -s "-screen 0 720x1280x24" "$@"' sh "$@" \
        > "$chroot_dir/tmp/$label.log" 2>&1
}
# A start must say nothing of missing modules, plugins or files.
complains() {
    grep -Ei 'not installed|could not|cannot|failed|error' "$chroot_dir/tmp/$1.log" >&2
}
for desktop in "$chroot_dir"/usr/share/applications/io.mirelle.*.desktop; do
    # Without its field codes: the starts below give no file.
    exec_line="$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[fFuU]//g')"
    name="$(basename "$desktop" .desktop)"
    # On the X server: still running after six seconds, when the screen is photographed.
    # shellcheck disable=SC2016,SC2086
    if under_xvfb "$name-xcb" sh -c '"$@" & program=$!; sleep 6; kill -0 $program || exit 3
            xwd -root -silent > /tmp/screen.xwd; kill $program' sh $exec_line \
        && ! complains "$name-xcb"; then
        mv "$chroot_dir/tmp/screen.xwd" "$chroot_dir/tmp/$name.xwd"
        echo "ok: $name ran from its desktop entry's Exec line; its screen is in $chroot_dir/tmp/$name.xwd"
    else
        echo "FAIL: $name under Xvfb:" >&2
        cat "$chroot_dir/tmp/$name-xcb.log" >&2
        failures=$((failures + 1))
    fi
    # On the offscreen platform (with the X server's OpenGL): stopped by timeout, status 124.
    status=0
    # shellcheck disable=SC2086
    under_xvfb "$name-offscreen" env QT_QPA_PLATFORM=offscreen timeout 8 $exec_line || status=$?
    if [ "$status" -eq 124 ] && ! complains "$name-offscreen"; then
        echo "ok: $name ran on the offscreen platform until it was stopped"
    else
        echo "FAIL: $name offscreen, status $status:" >&2
        cat "$chroot_dir/tmp/$name-offscreen.log" >&2
        failures=$((failures + 1))
    fi
    # A document from the list, in the installed viewer with the installed worker.
    # shellcheck disable=SC2086
    if under_xvfb "$name-viewer" /tmp/shoot-list-and-document.sh "/tmp/$name-list.png" \
        "/tmp/$name-document.png" $exec_line; then
        echo "ok: $name opened a document from its list: $chroot_dir/tmp/$name-list.png," \
            "$chroot_dir/tmp/$name-document.png"
    else
        echo "FAIL: $name did not show a document from its list:" >&2
        cat "$chroot_dir/tmp/$name-viewer.log" >&2
        failures=$((failures + 1))
    fi
done

# Documents from outside the list, on a session bus of the try-out's own.
for program in Inkvale Ravelin; do
    id="io.mirelle.$program"
    log="$chroot_dir/tmp/$id-open-with.log"
    under_xvfb "$id-open-with" dbus-run-session -- /tmp/open-with.sh "$program" || true
    expected="first=opened
second_start_status=0
handed_over=opened
programs=1
first_running=yes
gdbus_open=opened
bus_started=/usr/bin/$program --service"
    if [ "$(grep -E '^[a-z_]+=' "$log")" = "$expected" ]; then
        echo "ok: $program opened a document from its command line, a second start handed it" \
            "another (one process), gdbus opened a third, the bus started it for a fourth:" \
            "$chroot_dir/tmp/$id-{command-line,handed-over,gdbus-open,started-by-the-bus}.png"
    else
        echo "FAIL: $program with documents from outside its list:" >&2
        cat "$log" >&2
        failures=$((failures + 1))
    fi
done

# What the desktop opens an OpenDocument text and a Word document with.
in_chroot update-desktop-database /usr/share/applications
for sample in Welcome.odt Inbox/Meeting-notes.docx; do
    path="/root/$sample"
    [ -f "$chroot_dir$path" ] || path="/root/Documents/$sample"
    type="$(in_chroot xdg-mime query filetype "$path")"
    default="$(in_chroot xdg-mime query default "$type")"
    case "$default" in
        io.mirelle.Inkvale.desktop | io.mirelle.Ravelin.desktop)
            echo "ok: xdg-mime opens $(basename "$sample") ($type) with $default" ;;
        *)
            echo "FAIL: xdg-mime opens $(basename "$sample") ($type) with '$default'" >&2
            failures=$((failures + 1)) ;;
    esac
done

# The worker on a real document, through the installed client.
rm -rf "$chroot_dir/root/pages"
if in_chroot sh -c 'cd /root && kelpie-client page.fodt --render-pages 1 --out /root/pages' \
    > "$chroot_dir/tmp/kelpie-client.log" 2>&1 && ls "$chroot_dir"/root/pages/*.png > /dev/null 2>&1; then
    echo "ok: kelpie-client rendered $(ls "$chroot_dir"/root/pages/)"
else
    echo "FAIL: kelpie-client:" >&2
    tail -n 20 "$chroot_dir/tmp/kelpie-client.log" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures failed steps" >&2; exit 1; }
echo "The packages install and start on Debian 12 in $chroot_dir"
