#!/usr/bin/env bash
# Makes the Debian packages of the suite with CPack and checks what is in them.
#
#   scripts/package.sh                     configure build-package/ (prefix /usr, Release),
#                                          build it and package it
#   scripts/package.sh --build-dir DIR     package an existing, built build folder
#   --out DIR                              where the packages go (default: <build>/packages)
#
# The checks: each of mirelle-common, inkvale, ravelin and kelpie is made once; together they
# hold every file the install writes, each file in one package, all of it under /usr and no
# test tool; each holds its own main files; the dependencies carry what dpkg-shlibdeps found
# and what is loaded at run time; the desktop entries and the AppStream metainfo validate; the
# desktop entries open files (%U) and are started by the session bus through the D-Bus service
# files, which name the installed programs; once the desktop's database is made from the
# unpacked packages, xdg-mime names a program of ours for an OpenDocument and a Word document.
# Prints the packages' paths at the end; any failed check makes the exit status 1.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    build="$root/build-package"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        generator=()
        command -v ninja >/dev/null && generator=(-G Ninja)
        cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX=/usr
    fi
    cmake --build "$build" --parallel "$(nproc)"
fi
build="$(cd "$build" && pwd)"
out="${out:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Each line read fails, with the line in place of the @ of the text.
fail_each() {
    local line
    while IFS= read -r line; do
        fail "${1//@/$line}"
    done
}

rm -f "$out"/*.deb
(cd "$build" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") > "$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }

# What the install writes, as the packages should hold it.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr > /dev/null
(cd "$scratch/stage" && find . \( -type f -o -type l \) | sed 's|^\./|/|' | sort) > "$scratch/installed"

# Paths of a package's files and links, "/usr/bin/x" or "/usr/share/y -> target".
members() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' \
        | sed 's|^\./|/|' | sort
}

packages=()
: > "$scratch/all"
for name in mirelle-common inkvale ravelin kelpie; do
    files=("$out/${name}"_*.deb)
    if [ ${#files[@]} -ne 1 ] || [ ! -f "${files[0]}" ]; then
        fail "expected one package $name, found: ${files[*]}"
        continue
    fi
    deb="${files[0]}"
    packages+=("$deb")
    members "$deb" > "$scratch/$name.members"
    sed 's| -> .*||' "$scratch/$name.members" >> "$scratch/all"
    [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not named $name"
    fail_each "$name holds @, outside /usr" < <(grep -v '^/usr/' "$scratch/$name.members" || true)
    fail_each "$name holds the build's own tool or file @" < <(grep -E \
        'kelpie-soak|KelpieDouble|lokdouble|/tst_|fuzz|bench|/include/|\.a$' \
        "$scratch/$name.members" || true)
done
sort "$scratch/all" > "$scratch/all.sorted"
uniq "$scratch/all.sorted" > "$scratch/all.unique"
fail_each "@ is in two packages" < <(uniq -d "$scratch/all.sorted")
fail_each "@ is installed but in no package" < <(comm -23 "$scratch/installed" "$scratch/all.unique")
fail_each "@ is in a package but not installed" < <(comm -13 "$scratch/installed" "$scratch/all.unique")

# Files a package must hold (a regular expression per line, matched against a whole member line).
expect() {
    local name="$1"
    shift
    local pattern
    for pattern in "$@"; do
        grep -Eq "^${pattern}\$" "$scratch/$name.members" 2>/dev/null || fail "$name lacks $pattern"
    done
}
expect mirelle-common '/usr/lib(/[^/]+)?/libnimbraapp\.so\.2 -> libnimbraapp\.so\.2\.0\.0' \
    '/usr/lib(/[^/]+)?/libnimbraapp\.so\.2\.0\.0' '/usr/share/translations/mirelle_eng_en\.qm' \
    '/usr/share/translations/mirelle-de\.qm' '/usr/share/translations/mirelle-fi\.qm'
expect kelpie /usr/bin/Kelpie /usr/bin/kelpie-client /usr/share/kelpie/registry/reading\.xcd \
    /usr/share/kelpie/warm-up\.odt
for program in Inkvale Ravelin; do
    name="$(echo "$program" | tr '[:upper:]' '[:lower:]')"
    id="io.mirelle.$program"
    expect "$name" "/usr/bin/$program" "/usr/share/$program/qml/$program\\.qml" \
        "/usr/share/$program/qml/components/DocumentsApp\\.qml" \
        "/usr/share/$program/qml/components/ViewerPage\\.qml" \
        "/usr/share/applications/$id\\.desktop" "/usr/share/metainfo/$id\\.metainfo\\.xml" \
        "/usr/share/icons/hicolor/scalable/apps/$id\\.svg" \
        "/usr/share/dbus-1/services/$id\\.service" \
        "/usr/share/$id/lib/libreoffice -> /usr/lib/libreoffice"
done

# Dependencies: dpkg-shlibdeps' findings (the C library, Qt) and the explicit ones.
depends_on() {
    local name="$1"
    shift
    local deb=("$out/${name}"_*.deb)
    [ -f "${deb[0]}" ] || return 0
    local depends
    depends="$(dpkg-deb -f "${deb[0]}" Depends | tr -d ' ')"
    local wanted
    for wanted in "$@"; do
        case ",$depends," in
            *",$wanted"[,\(\|]*) ;;
            *) fail "$name does not depend on $wanted (Depends: $depends)" ;;
        esac
    done
}
office="libreoffice-core libreoffice-writer libreoffice-calc libreoffice-impress libreoffice-draw"
# shellcheck disable=SC2086
depends_on kelpie libc6 libqt5core5a libqt5network5 $office
depends_on mirelle-common libstdc++6 libqt5core5a libqt5quick5
for name in inkvale ravelin; do
    # shellcheck disable=SC2086
    depends_on "$name" libc6 libqt5core5a libqt5gui5 libqt5qml5 libqt5quick5 \
        "mirelle-common(=$(dpkg-deb -f "$out/mirelle-common"_*.deb Version))" \
        "kelpie(=$(dpkg-deb -f "$out/kelpie"_*.deb Version))" \
        qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts \
        qml-module-qtquick-controls2 qml-module-qtquick-templates2 libqt5svg5 libpoppler-qt5-1 \
        $office
done

# The desktop entries and metainfo as the packages ship them.
for deb in "${packages[@]}"; do
    dpkg-deb -x "$deb" "$scratch/unpacked"
done
for desktop in "$scratch"/unpacked/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
done
for program in Inkvale Ravelin; do
    id="io.mirelle.$program"
    desktop="$scratch/unpacked/usr/share/applications/$id.desktop"
    service="$scratch/unpacked/usr/share/dbus-1/services/$id.service"
    grep -qx "Exec=$program %U" "$desktop" 2>/dev/null || fail "$id.desktop does not run $program on files (%U)"
    grep -qx "DBusActivatable=true" "$desktop" 2>/dev/null || fail "$id.desktop is not DBusActivatable"
    grep -qx "Name=$id" "$service" 2>/dev/null || fail "$id.service does not name $id"
    exec_path="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$service" 2>/dev/null)"
    [ "$exec_path" = "/usr/bin/$program" ] && [ -x "$scratch/unpacked$exec_path" ] \
        || fail "$id.service runs '$exec_path', not the installed /usr/bin/$program"
done
# What the desktop opens a document with, from these packages' entries alone.
update-desktop-database "$scratch/unpacked/usr/share/applications"
mkdir -p "$scratch/xdg/config" "$scratch/xdg/data"
for sample in Welcome.odt Meeting-notes.docx; do
    in_xdg=(env -u XDG_CURRENT_DESKTOP XDG_CONFIG_HOME="$scratch/xdg/config"
        XDG_CONFIG_DIRS="$scratch/xdg/config" XDG_DATA_HOME="$scratch/xdg/data"
        XDG_DATA_DIRS="$scratch/unpacked/usr/share")
    type="$("${in_xdg[@]}" xdg-mime query filetype "$root/samples/Documents/$sample")"
    default="$("${in_xdg[@]}" xdg-mime query default "$type")"
    case "$default" in
        io.mirelle.Inkvale.desktop | io.mirelle.Ravelin.desktop) ;;
        *) fail "xdg-mime opens $sample ($type) with '$default', not with a program of ours" ;;
    esac
done
for metainfo in "$scratch"/unpacked/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" > "$scratch/appstream.log" 2>&1 \
        || { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate $(basename "$metainfo")"; }
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed checks" >&2
    exit 1
fi
printf '%s\n' "${packages[@]}"
