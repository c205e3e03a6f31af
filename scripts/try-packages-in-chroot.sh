#!/usr/bin/env bash
# Tries the Debian packages on a fresh Debian 12: makes a chroot with debootstrap, installs the
# packages there with "apt-get install --reinstall ./*.deb" alone (a rerun takes the new build
# of an unchanged version), then starts each program the way its desktop entry does (the Exec
# line, from the home folder) for a few seconds under Xvfb and on the offscreen platform, has
# kelpie-client render a page through the installed worker, and has each program open a
# document from its list in its viewer (two screenshots, list and page).
# Then, on a session bus of its own (dbus-run-session), each program opens a document named on
# its command line, a second start hands another document to the first and ends (one process
# left, its worker on the second document), gdbus's org.freedesktop.Application.Open opens a
# third, and with no instance running the bus starts the program from its service file for an
# Open (screenshots of each); and xdg-mime names a program of ours for .odt and .docx.
# With the list shown and idle, each program keeps one spare worker (Kelpie SOCKET_NAME), a
# tapped document takes it and the next spare starts after that load; once the program has
# gone, none of its workers, shared-memory segments, key files or sockets is left. Each opens
# the test documents' protected.odt and protected.docx from its command line: the password
# dialog comes, a wrong password is asked again, the right one (typed with xdotool) paints the
# page, and neither password is in the program's output nor in its workers' messages there.
# Last, no step's workers left anything in the chroot's /tmp.
#
#   scripts/try-packages-in-chroot.sh CHROOT PACKAGES [FIXTURES]
#
# CHROOT is a folder outside the checkout; when it holds no system yet, debootstrap makes one
# from the mirror of this machine's apt sources. PACKAGES is a folder with the .deb files of
# scripts/package.sh; FIXTURES the build's test documents (tests/fixtures), by default the
# folder fixtures beside PACKAGES. Run as root. Exit status 1 when a step fails. The
# screenshots stay in the chroot's /tmp, their paths are printed.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ] || [ "$(id -u)" -ne 0 ]; then
    echo "usage (as root): $0 CHROOT PACKAGES [FIXTURES]" >&2
    exit 2
fi
chroot_dir="$(realpath -m "$1")"
packages="$(realpath "$2")"
fixtures="$(realpath -m "${3:-$packages/../fixtures}")"
for fixture in protected.odt protected.docx protected.txt; do
    if [ ! -f "$fixtures/$fixture" ]; then
        echo "no $fixture in $fixtures: build the fixtures target, or name the folder" >&2
        exit 2
    fi
done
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
# What workers of an earlier try-out left would be taken for this one's.
find "$chroot_dir/tmp" -maxdepth 1 \( -name 'kelpie-*' -o -name 'qipc_*' -o -name 'lu*.tmp' \) \
    -exec rm -rf {} +
mkdir -p "$chroot_dir/tmp/packages"
cp "$packages"/*.deb "$chroot_dir/tmp/packages/"
in_chroot apt-get update
echo "== apt-get install the packages"
# shellcheck disable=SC2046
in_chroot apt-get install -y --reinstall $(cd "$chroot_dir" && ls tmp/packages/*.deb | sed 's|^|./|')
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
mkdir -p "$chroot_dir/root/Protected"
cp "$fixtures/protected.odt" "$fixtures/protected.docx" "$chroot_dir/root/Protected/"
# Test data, no secret.
cp "$fixtures/protected.txt" "$chroot_dir/tmp/protected-password"

# On a bus of its own under Xvfb: PROGRAM opens a document from its command line, a second start
# hands it another, gdbus opens a third; then, with no instance left, the bus starts it for an
# Open. Prints what it saw, one "name=value" a line; the screenshots are /tmp/ID-*.png.
cat > "$chroot_dir/tmp/open-with.sh" <<'SCRIPT'
#!/bin/sh
program="$1"
id="io.mirelle.$program"
cd /root/Inbox
# /proc is the host's: every process is looked for among the children of one of ours, never by
# name alone. A worker started for a document names it on its command line; a spare worker that
# took one does not, so for the program started here its log of the workers' messages tells:
# the worker's "Load documend" line of the document, then the N-th LoadStatus.
worker() { pgrep -a -P "$1" Kelpie | sed 's/^[0-9]* //' | tr '\n' ' '; }
wait_for_worker() {
    for _ in $(seq 60); do
        worker "$1" | grep -qF "$2" && return 0
        sleep 1
    done
    return 1
}
log="/tmp/$id-program.log"
wait_for_load() {
    for _ in $(seq 60); do
        grep -F "Load documend" "$log" | grep -qF "$1" \
            && [ "$(grep -cF "LoadStatus true" "$log")" -ge "$2" ] && return 0
        sleep 1
    done
    return 1
}
open_call() {
    gdbus call --session --dest "$id" --object-path "/io/mirelle/$program" \
        --method org.freedesktop.Application.Open "['$1']" '{}'
}
QT_LOGGING_RULES="nimbra.office.viewer.worker.debug=true" "$program" "First page.fodt" > "$log" 2>&1 &
first=$!
wait_for_load "First" 1 && echo "first=opened"
sleep 3
import -window root "/tmp/$id-command-line.png"
"$program" "Second document.odt"
echo "second_start_status=$?"
wait_for_load "Second" 2 && echo "handed_over=opened"
echo "programs=$(pgrep -xc -P $$ "$program")"
kill -0 "$first" && echo "first_running=yes"
sleep 3
import -window root "/tmp/$id-handed-over.png"
open_call "file:///root/Inbox/Meeting-notes.docx" && wait_for_load "Meeting-notes.docx" 3 \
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

# With the list shown and idle: one spare worker, taken by the tapped document, then the next;
# nothing left once the program has gone. "spare.sh PROGRAM" runs it all, the shot calls back
# "spare.sh before-tap PID" and "spare.sh after-paint PID". Prints one "name=value" a line.
cat > "$chroot_dir/tmp/spare.sh" <<'SCRIPT'
#!/bin/sh
# The program's workers, one "pid arguments" a line: a spare has the socket name alone.
workers() {
    for pid in $(pgrep -P "$1" -x Kelpie); do
        echo "$pid $(($(tr '\0' '\n' < "/proc/$pid/cmdline" | wc -l) - 1))"
    done
}
spares() { workers "$1" | awk '$2 == 1 { print $1 }'; }
case "$1" in
before-tap)
    echo "$2" > /tmp/spare-program
    for _ in $(seq 60); do
        [ -n "$(spares "$2")" ] && break
        sleep 1
    done
    first="$(spares "$2")"
    [ -n "$first" ] || exit 1
    echo "$first" > /tmp/spare-first
    # Never more than one, and no worker with a document, while the list rests.
    most=0
    for _ in $(seq 12); do
        count="$(workers "$2" | wc -l)"
        [ "$count" -gt "$most" ] && most="$count"
        sleep 0.25
    done
    echo "spares_while_idle=$most"
    ;;
after-paint)
    first="$(cat /tmp/spare-first)"
    # The document went to the spare: it still runs, and no worker was started with one.
    workers "$2" | grep -q "^$first 1\$" && echo "spare_took_the_document=yes"
    echo "workers_with_a_document_argument=$(workers "$2" | awk '$2 != 1' | wc -l)"
    for _ in $(seq 30); do
        [ -n "$(spares "$2" | grep -vx "$first")" ] && break
        sleep 1
    done
    next="$(spares "$2" | grep -vx "$first")"
    [ -n "$next" ] && echo "$next" > /tmp/spare-next && echo "next_spare=started"
    echo "workers_after_the_load=$(workers "$2" | wc -l)"
    ;;
*)
    program="$1"
    id="io.mirelle.$program"
    cd /root
    rm -f /tmp/spare-program /tmp/spare-first /tmp/spare-next
    before="$(ls -A /tmp | grep -E '^(kelpie-|qipc_)')"
    SHOOT_BEFORE_TAP="/tmp/spare.sh before-tap" SHOOT_AFTER_PAINT="/tmp/spare.sh after-paint" \
        /tmp/shoot-list-and-document.sh "/tmp/$id-spare-list.png" "/tmp/$id-spare-document.png" \
        "$program" && echo "painted=yes"
    # The shot has stopped the program (SIGTERM): its workers notice their clients' going.
    pids="$(cat /tmp/spare-program /tmp/spare-first /tmp/spare-next 2>/dev/null | tr '\n' ' ')"
    for _ in $(seq 30); do
        alive=0
        for pid in $pids; do [ -d "/proc/$pid" ] && alive=$((alive + 1)); done
        [ "$alive" -eq 0 ] && break
        sleep 1
    done
    echo "processes_left=$alive"
    segments="$(ipcs -m -p | awk -v pids=" $pids " 'index(pids, " " $3 " ") { print $1 }')"
    for segment in $segments; do
        echo "A segment of the program or its workers ($pids) is left:" >&2
        ipcs -m -i "$segment" >&2
    done
    echo "segments_left=$(echo $segments | wc -w)"
    after="$(ls -A /tmp | grep -E '^(kelpie-|qipc_)')"
    echo "files_left=$(printf '%s\n' "$after" | grep -cvxF -e "$before" -e '')"
    ;;
esac
SCRIPT
chmod +x "$chroot_dir/tmp/spare.sh"

# PROGRAM opens DOCUMENT from its command line; its password dialog gets a wrong password,
# which is asked again, then the right one; the page is painted. Prints one "name=value" a line;
# the program's output, with the worker's messages, is /tmp/ID-NAME-output.log.
cat > "$chroot_dir/tmp/password.sh" <<'SCRIPT'
#!/bin/sh
program="$1"
document="$2"
id="io.mirelle.$program"
name="$(basename "$document" | tr . -)"
log="/tmp/$id-$name-output.log"
password="$(head -n 1 /tmp/protected-password)"
wrong="Tern4Gannet"
cd /root
QT_LOGGING_RULES="nimbra.office.viewer.worker.debug=true" "$program" "$document" > "$log" 2>&1 &
app=$!
# Waits for the COUNT-th line of the log holding TEXT.
wait_for() {
    for _ in $(seq 60); do
        [ "$(grep -cF "$2" "$log")" -ge "$1" ] && return 0
        sleep 1
    done
    return 1
}
# Into the dialog's field, which has the keyboard focus once the window has it.
answer() {
    window="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1)"
    [ -n "$window" ] && xdotool windowfocus --sync "$window"
    xdotool type --delay 40 "$1"
    xdotool key Return
}
canvas="#8a8d91"
share_of() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:
}
if wait_for 1 "PasswordRequest to open"; then
    echo "asked=yes"
    sleep 2
    import -window root "/tmp/$id-$name-password.png"
    answer "$wrong"
    wait_for 2 "PasswordRequest to open" && echo "asked_again=yes"
    sleep 2
    import -window root "/tmp/$id-$name-password-again.png"
    answer "$password"
    if wait_for 1 "LoadStatus true"; then
        echo "opened=yes"
        for _ in $(seq 30); do
            sleep 1
            import -window root "/tmp/$id-$name-page.png"
            if awk -v c="$(share_of "/tmp/$id-$name-page.png" "$canvas")" \
                -v p="$(share_of "/tmp/$id-$name-page.png" white)" \
                'BEGIN { exit !(c > 0.02 && p > 0.05) }'; then
                echo "painted=yes"
                break
            fi
        done
    fi
fi
kill "$app"
wait "$app"
grep -qF "$password" "$log" && echo "password_in_output=yes" || echo "password_in_output=no"
grep -qF "$wrong" "$log" && echo "wrong_password_in_output=yes" || echo "wrong_password_in_output=no"
SCRIPT
chmod +x "$chroot_dir/tmp/password.sh"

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
# Passes when the "name=value" lines of the chroot's /tmp/LABEL.log are EXPECTED: prints "ok: OK",
# or "FAIL: FAILED:" and the log.
judge() {
    local log="$chroot_dir/tmp/$1.log"
    if [ "$(grep -E '^[a-z_]+=' "$log")" = "$2" ]; then
        echo "ok: $3"
        return 0
    fi
    echo "FAIL: $4:" >&2
    cat "$log" >&2
    failures=$((failures + 1))
    return 1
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
    under_xvfb "$id-open-with" dbus-run-session -- /tmp/open-with.sh "$program" || true
    judge "$id-open-with" "first=opened
second_start_status=0
handed_over=opened
programs=1
first_running=yes
gdbus_open=opened
bus_started=/usr/bin/$program --service" \
        "$program opened a document from its command line, a second start handed it another$(
        ) (one process), gdbus opened a third, the bus started it for a fourth:$(
        ) $chroot_dir/tmp/$id-{command-line,handed-over,gdbus-open,started-by-the-bus}.png" \
        "$program with documents from outside its list" || true
done

# The spare worker, and documents behind a password.
for program in Inkvale Ravelin; do
    id="io.mirelle.$program"
    under_xvfb "$id-spare" /tmp/spare.sh "$program" || true
    # Seen from outside: no worker left in the chroot, whoever started it.
    left="$(for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/root" 2>/dev/null)" = "$chroot_dir" ] \
            && [ "$(cat "$p/comm" 2>/dev/null)" = Kelpie ]; then
            echo "${p#/proc/}"
        fi
    done | tr '\n' ' ')"
    echo "workers_in_the_chroot=${left:-none}" >> "$chroot_dir/tmp/$id-spare.log"
    judge "$id-spare" "spares_while_idle=1
spare_took_the_document=yes
workers_with_a_document_argument=0
next_spare=started
workers_after_the_load=2
painted=yes
processes_left=0
segments_left=0
files_left=0
workers_in_the_chroot=none" \
        "$program kept one spare worker while its list rested, the tapped document took it,$(
        ) the next spare started, and nothing was left after it:$(
        ) $chroot_dir/tmp/$id-spare-{list,document}.png" \
        "$program's spare worker" || true
    for document in protected.odt protected.docx; do
        name="$(echo "$document" | tr . -)"
        under_xvfb "$id-password-$name" /tmp/password.sh "$program" "/root/Protected/$document" || true
        judge "$id-password-$name" "asked=yes
asked_again=yes
opened=yes
painted=yes
password_in_output=no
wrong_password_in_output=no" \
            "$program asked for the password of $document, again after a wrong one, opened it$(
            ) with the right one, and neither is in its output:$(
            ) $chroot_dir/tmp/$id-$name-{password,password-again,page}.png" \
            "$program with the password of $document" \
            || cat "$chroot_dir/tmp/$id-$name-output.log" >&2
    done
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

# Every program above was stopped, some with their process group (timeout): none of their
# workers left a socket, a key file or the office's folders.
left="$(find "$chroot_dir/tmp" -maxdepth 1 \( -name 'kelpie-*' -type s -o -name 'qipc_*' \
    -o -name 'lu*.tmp' \) -printf '%f ')"
if [ -z "$left" ]; then
    echo "ok: the workers of every step left nothing in the chroot's /tmp"
else
    echo "FAIL: the workers left in the chroot's /tmp: $left" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures failed steps" >&2; exit 1; }
echo "The packages install and start on Debian 12 in $chroot_dir"
