#!/bin/sh
# with-catalogues.sh <dir> <command> [arguments...]
#
# Runs the command in a private mount namespace in which /usr/share/translations shows exactly
# the files of <dir>; the rest of the machine sees nothing of it. Needs root.
set -eu
dir=$(cd "$1" && pwd)
shift
exec unshare --mount --propagation private sh -eu -c '
    dir=$1; shift
    if [ -d /usr/share/translations ]; then
        mount --bind "$dir" /usr/share/translations
    else
        # No mount point to bind to: lay the folder over /usr/share instead.
        layer=$(mktemp -d "${TMPDIR:-/tmp}/catalogues.XXXXXX")
        mkdir "$layer/upper" "$layer/work"
        cp -R "$dir" "$layer/upper/translations"
        mount -t overlay overlay -o "lowerdir=/usr/share,upperdir=$layer/upper,workdir=$layer/work" /usr/share
    fi
    exec "$@"
' with-catalogues "$dir" "$@"
