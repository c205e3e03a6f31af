#!/bin/sh
# with-scratch.sh <program> [arguments...]
#
# Runs a test that starts the office worker with a temporary folder of its own right under
# /tmp, removed when the test ends, passed or failed. The worker's local socket lives in that
# folder and a socket path holds at most 107 bytes, so it must not depend on where the
# checkout or its build lies. HOME is left as the caller set it.
set -u

scratch=$(mktemp -d /tmp/kelpie-XXXXXX) || exit 1
# A test out of time is killed together with everything it started, this script included: a
# watcher in a session of its own removes the folder then. The command substitution returns
# once the watcher lets go of its output, which it does only after it left our session.
launcher=$$
: "$(setsid sh -c 'exec >/dev/null; while kill -0 "$1"; do sleep 2; done; rm -rf "$2"' \
    watcher "$launcher" "$scratch" </dev/null 2>/dev/null &)"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

TMPDIR=$scratch
export TMPDIR
"$@"
