#!/usr/bin/env bash
# Installs a built tree with a prefix other than /usr and checks where the install wrote:
#
# - as an ordinary user (nobody, when this runs as root): every file under the prefix, the same
#   files as an install with the prefix /usr less the catalogue and kit folders, and one line
#   saying that those were left out;
# - as root, in a private mount namespace whose /usr is an overlay (so that nothing reaches the
#   real /usr): the same files under the prefix, and in /usr exactly the catalogues and the two
#   kit folder links, with one line saying so. Left out with a note where no namespace or
#   overlay can be made.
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

# One line about the fixed folders, naming all three; prints the line.
the_line() {
    local log="$1" words="$2"
    local lines
    lines="$(grep -c 'Outside the prefix' "$log" || true)"
    if [ "$lines" -ne 1 ]; then
        fail "expected one line about the folders outside the prefix, found $lines"
        return
    fi
    local line
    line="$(grep 'Outside the prefix' "$log")"
    echo "$line"
    local place
    for place in "$words" /usr/share/translations /usr/share/io.mirelle.Inkvale/lib/libreoffice \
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
    echo "note: nobody cannot read $build or write $scratch, so the install as an ordinary user is not tried"
elif "${as_user[@]}" cmake --install "$build" --prefix "$prefix" > "$scratch/user.log" 2>&1; then
    the_line "$scratch/user.log" "left out"
    files_under "$prefix" | diff -u "$scratch/expected" - || fail "files under the prefix (above)"
else
    cat "$scratch/user.log" >&2
    fail "the install as an ordinary user failed"
fi

# Root, with a /usr of its own.
if [ "$(id -u)" -ne 0 ]; then
    echo "note: not root, so the install into the folders outside the prefix is not tried"
elif ! unshare -m true 2> /dev/null; then
    echo "note: no private mount namespace here, so the install as root is not tried"
else
    chown "$(id -u):$(id -g)" "$manifest"
    prefix="$scratch/root/prefix"
    mkdir -p "$scratch/root/upper" "$scratch/root/work" "$prefix"
    status=0
    unshare -m --propagation private sh -c '
        mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/upper,workdir=$1/work" /usr \
            || exit 77
        exec cmake --install "$2" --prefix "$3"' sh "$scratch/root" "$build" "$prefix" \
        > "$scratch/root.log" 2>&1 || status=$?
    if [ "$status" -eq 77 ]; then
        echo "note: no overlay mount here, so the install as root is not tried"
    elif [ "$status" -ne 0 ]; then
        cat "$scratch/root.log" >&2
        fail "the install as root failed"
    else
        the_line "$scratch/root.log" "installed"
        files_under "$prefix" | diff -u "$scratch/expected" - || fail "files under the prefix (above)"
        files_under "$scratch/root/upper" | sed 's|^|/usr|' | diff -u "$scratch/fixed" - \
            || fail "what the install wrote into /usr (above)"
        link="$(readlink "$scratch/root/upper/share/io.mirelle.Inkvale/lib/libreoffice" || true)"
        [ "$link" = /usr/lib/libreoffice ] || fail "Inkvale's kit folder leads to \"$link\""
    fi
fi

[ "$failures" -eq 0 ] || { echo "$failures failed checks" >&2; exit 1; }
echo "The install writes only under the prefix, and outside it only the catalogues and kit folders"
