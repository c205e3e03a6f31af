#!/usr/bin/env bash
# Installs a built tree with a prefix other than /usr and checks where the install wrote:
#
# - as an ordinary user (nobody, when this runs as root): every file under the prefix, the same
#   files as an install with the prefix /usr less the catalogue and kit folders, and one line
#   saying that those were left out;
# - as root, in a private mount namespace whose /usr is an overlay (so that nothing reaches the
#   real /usr), twice: first with this build's catalogues and kit folder links taken out of that
#   /usr, as on a machine it was never installed on, then again over that first install. Each
#   time the same files under the prefix, in /usr exactly the catalogues and the two kit folder
#   links leading to the kit, and one line saying what was done to them.
#
# A part that cannot be tried here (not root, no namespace or overlay, a build tree nobody cannot
# read) is named, and the check then ends with 77, which CTest counts as skipped.
#
#   tests/packaging/check-install.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/install.XXXXXX")"
chmod 755 "$scratch"
manifest="$build/install_manifest.txt"
trap 'rm -rf "$scratch"; [ -f "$manifest" ] && chown "$(id -u):$(id -g)" "$manifest"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
untried=()
not_tried() {
    echo "not tried: $*"
    untried+=("$*")
}

fixed='^/usr/share/(translations/|io\.mirelle\.[A-Za-z]+/lib/libreoffice$)'
files_under() {
    (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./|/|' | sort)
}

# The reference: what an install with the prefix /usr writes, relative to the prefix.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr > /dev/null
files_under "$scratch/stage" > "$scratch/all"
grep -E "$fixed" "$scratch/all" > "$scratch/fixed" || true
grep -Ev "$fixed" "$scratch/all" | sed 's|^/usr/|/|' > "$scratch/expected"
[ "$(wc -l < "$scratch/fixed")" -eq 5 ] \
    || fail "expected three catalogues and two kit links outside the prefix, found: $(cat "$scratch/fixed")"
grep -E 'kelpie-soak|KelpieDouble|lokdouble|/tst_|fuzz|bench' "$scratch/expected" \
    && fail "test tools are installed (above)"
grep -qx /bin/kelpie-client "$scratch/expected" || fail "kelpie-client is not installed"

# One line about the fixed folders, naming all three and saying each of the given texts; prints
# the line.
the_line() {
    local log="$1"
    shift
    local lines
    lines="$(grep -c 'Outside the prefix' "$log" || true)"
    if [ "$lines" -ne 1 ]; then
        fail "expected one line about the folders outside the prefix in $(basename "$log"), found $lines"
        return
    fi
    local line
    line="$(grep 'Outside the prefix' "$log")"
    echo "$line"
    local place
    for place in "$@" /usr/share/translations /usr/share/io.mirelle.Inkvale/lib/libreoffice \
        /usr/share/io.mirelle.Ravelin/lib/libreoffice; do
        case "$line" in *"$place"*) ;; *) fail "the line does not say \"$place\"" ;; esac
    done
}

# An ordinary user.
prefix="$scratch/user/prefix"
mkdir -p "$scratch/user"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$scratch/user"
    # The build tree is root's; only the manifest the install writes there must be nobody's.
    touch "$manifest"
    chown nobody "$manifest"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch/user")
fi
if ! "${as_user[@]}" test -r "$build/cmake_install.cmake" -a -w "$scratch/user"; then
    not_tried "the install as an ordinary user: nobody cannot read $build or write $scratch"
elif "${as_user[@]}" cmake --install "$build" --prefix "$prefix" > "$scratch/user.log" 2>&1; then
    the_line "$scratch/user.log" "left out"
    files_under "$prefix" | diff -u "$scratch/expected" - || fail "files under the prefix (above)"
else
    cat "$scratch/user.log" >&2
    fail "the install as an ordinary user failed"
fi

# Root, with a /usr of its own. The layers lie on a tmpfs made in the namespace, since the
# temporary folder may itself be an overlay (as in a container), which cannot hold an upper
# layer. What the install left in /usr is read there, before the namespace and its tmpfs go.
in_namespace='
    set -eu
    root="$1" build="$2" prefix="$3" fixed="$4"
    layers="$root/layers"
    mount -t tmpfs -o mode=0755 layers "$layers" || exit 90
    mkdir "$layers/upper" "$layers/work"
    mount -t overlay overlay -o "lowerdir=/usr,upperdir=$layers/upper,workdir=$layers/work" /usr \
        || exit 91
    # An earlier install on this machine left these; in this /usr it never happened.
    while read -r place; do rm -rf "$place"; done < "$fixed"
    for round in first again; do
        cmake --install "$build" --prefix "$prefix" > "$root/$round.log" 2>&1 || exit 92
        (cd "$layers/upper" && find . \( -type f -o -type l \) | sed "s|^\.|/usr|" | sort) \
            > "$root/$round.written"
        for program in Inkvale Ravelin; do
            echo "$program -> $(readlink "/usr/share/io.mirelle.$program/lib/libreoffice" || true)"
        done > "$root/$round.links"
    done'
if [ "$(id -u)" -ne 0 ]; then
    not_tried "the install into the folders outside the prefix: not root"
elif ! unshare -m true 2> "$scratch/unshare.log"; then
    not_tried "the install as root: no private mount namespace here ($(head -n 1 "$scratch/unshare.log"))"
else
    chown "$(id -u):$(id -g)" "$manifest"
    root="$scratch/root"
    prefix="$root/prefix"
    mkdir -p "$root/layers" "$prefix"
    status=0
    unshare -m --propagation private bash -c "$in_namespace" bash "$root" "$build" "$prefix" \
        "$scratch/fixed" > "$root/namespace.log" 2>&1 || status=$?
    case "$status" in
    0)
        printf '%s -> /usr/lib/libreoffice\n' Inkvale Ravelin > "$root/links"
        for round in first again; do
            if [ "$round" = first ]; then
                the_line "$root/$round.log" "installed the catalogues" \
                    "as /usr/share/io.mirelle.Inkvale/lib/libreoffice -> /usr/lib/libreoffice" \
                    "as /usr/share/io.mirelle.Ravelin/lib/libreoffice -> /usr/lib/libreoffice"
            else
                # The links of the first install serve; the install says so and keeps them.
                the_line "$root/$round.log" "installed the catalogues" \
                    "nothing into /usr/share/io.mirelle.Inkvale/lib/libreoffice, a folder already" \
                    "nothing into /usr/share/io.mirelle.Ravelin/lib/libreoffice, a folder already"
            fi
            diff -u "$scratch/fixed" "$root/$round.written" \
                || fail "what the $round install left in /usr (above)"
            diff -u "$root/links" "$root/$round.links" \
                || fail "where the kit folders lead after the $round install (above)"
        done
        files_under "$prefix" | diff -u "$scratch/expected" - || fail "files under the prefix (above)"
        ;;
    90 | 91)
        not_tried "the install as root: no $([ "$status" -eq 90 ] && echo tmpfs || echo overlay) mount here ($(tail -n 1 "$root/namespace.log"))"
        ;;
    *)
        cat "$root"/*.log >&2 || true
        fail "the install as root failed"
        ;;
    esac
fi

[ "$failures" -eq 0 ] || { echo "$failures failed checks" >&2; exit 1; }
if [ "${#untried[@]}" -gt 0 ]; then
    echo "What was tried passed, but not everything could be tried here:"
    printf '  %s\n' "${untried[@]}"
    exit 77
fi
echo "The install writes only under the prefix, and outside it only the catalogues and kit folders"
