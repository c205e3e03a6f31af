#!/bin/sh
# with-usr-share.sh <name>=<dir>... -- <command> [arguments...]
#
# Runs the command in a private mount namespace in which /usr/share/<name> shows exactly the
# files of <dir>, for each pair; the rest of the machine sees nothing of it. Root gets the
# namespace as it is. Anyone else first becomes root of a user namespace of their own, where
# mounting is allowed, and the command then runs as them again, in one more user namespace
# that maps them back, so that it sees its files owned by itself as anywhere else.
set -eu
case ${1-} in
--user=*)
    user=${1#--user=}
    shift
    ;;
*)
    if [ "$(id -u)" -ne 0 ]; then
        exec unshare --user --map-root-user "$0" --user="$(id -u):$(id -g)" "$@"
    fi
    user=
    ;;
esac
if [ "${1-}" != --inside ]; then
    exec unshare --mount --propagation private "$0" --user="$user" --inside "$@"
fi
shift

pairs=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    pairs="$pairs ${1%%=*}=$(cd "${1#*=}" && pwd)"
    shift
done
shift

missing=
for pair in $pairs; do
    [ -d "/usr/share/${pair%%=*}" ] || missing="$missing $pair"
done
if [ -n "$missing" ]; then
    # No mount point to bind to: lay those folders over /usr/share instead, before the binds,
    # which the overlay would hide.
    layer=$(mktemp -d "${TMPDIR:-/tmp}/usr-share.XXXXXX")
    mkdir "$layer/upper" "$layer/work"
    for pair in $missing; do
        mkdir -p "$layer/upper/$(dirname "${pair%%=*}")"
        cp -R "${pair#*=}" "$layer/upper/${pair%%=*}"
    done
    mount -t overlay overlay -o "lowerdir=/usr/share,upperdir=$layer/upper,workdir=$layer/work" \
        /usr/share
fi
for pair in $pairs; do
    case "$missing " in *" $pair "*) continue ;; esac
    mount --bind "${pair#*=}" "/usr/share/${pair%%=*}"
done

if [ -z "$user" ]; then
    exec "$@"
fi
exec unshare --user --map-user="${user%:*}" --map-group="${user#*:}" "$@"
