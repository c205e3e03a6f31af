#!/usr/bin/env bash
# Builds the suite and runs every benchmark once, one after the other, each with a home and a
# temporary folder of its own. Prints every figure and keeps a copy in the build folder.
#
# Usage: bench/run-all.sh [--quick]
#   --quick   fewer tiles and rounds for the worker benchmark (a check that all of them run)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup.sh"

kelpie_args=()
if [ "${1:-}" = "--quick" ]; then
    kelpie_args=(--tiles 120 --rounds 2)
fi

suite_install_packages
suite_build

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
results="$SUITE_BUILD_DIR/bench-results.txt"

run() {
    local name="$1"
    shift
    mkdir -p "$scratch/$name/home" "$scratch/$name/tmp"
    echo "== $name"
    HOME="$scratch/$name/home" TMPDIR="$scratch/$name/tmp" "$@" 2>&1 \
        | grep -v 'failed to launch javaldx'
    echo
}

{
    echo "# $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs, $(git -C "$SUITE_ROOT" rev-parse --short HEAD)"
    run kelpie "$SUITE_BUILD_DIR/bench/kelpie/kelpie-bench" "${kelpie_args[@]}"
    run catalogue "$SUITE_BUILD_DIR/bench/catalogue/bench_catalogue_scan"
    run converter "$SUITE_BUILD_DIR/bench/converter/bench_converter"
    run viewer "$SUITE_BUILD_DIR/bench/viewer/bench_viewer"
    run kitload "$SUITE_BUILD_DIR/bench/kitload/bench_kitload"
    run pdf "$SUITE_BUILD_DIR/bench/pdf/bench_pdf"
} | tee "$results"
echo "Saved in $results"
