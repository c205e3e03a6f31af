#!/usr/bin/env bash
# Tries the Debian packages on a fresh Debian 12: makes a chroot with debootstrap, installs the
# packages there with "apt-get install ./*.deb" alone, then starts each program the way its
# desktop entry does (the Exec line, from the home folder) for a few seconds under Xvfb and on
# the offscreen platform, has kelpie-client render a page through the installed worker, and
# has each program open a document from its list in its viewer (two screenshots, list and page).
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
in_chroot apt-get install -y --no-install-recommends xvfb xauth x11-apps xdotool imagemagick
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
    exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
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
